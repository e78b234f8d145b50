# make        builds build/noza
# make test   builds and runs every test
# make demo   converts a small example song in build/demo/
BUILD := build

.PHONY: all test demo deps clean

all: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j$$(nproc)

test: all
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

demo: all
	$(BUILD)/noza /?

deps:
	@tools/install-deps.sh

clean:
	rm -rf $(BUILD)
