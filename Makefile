# make        builds build/noza
# make test   builds and runs every test
# make demo   converts a small example song in build/demo/
# make pictures  draws both full screens into build/pictures/*.png
BUILD := build

.PHONY: all test demo pictures deps clean

all: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD)
	cmake --build $(BUILD) -j$$(nproc)

test: all
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

demo: all
	rm -rf $(BUILD)/demo
	$(BUILD)/make_demo $(BUILD)/demo
	cd $(BUILD)/demo && ../noza song /M /A
	@echo
	@echo "The converted song is $(BUILD)/demo/song.rcp; the original is $(BUILD)/demo/song.old,"
	@echo "and $(BUILD)/demo/NOZA.ADR shows how the CM6 file was cut into exclusive blocks."

pictures: all
	$(BUILD)/pictures_test

deps:
	@tools/install-deps.sh

clean:
	rm -rf $(BUILD)
