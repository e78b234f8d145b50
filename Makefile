# make        builds build/noza (needs only a compiler, CMake and make)
# make test   builds everything and runs every test
# make demo   converts a small example song in build/demo/
# make pictures  draws both full screens into build/pictures/*.png
# make core   builds the core (base, formats, convert) alone and converts a song in memory
# make bench  times conversions of 10 KB to 2 MB songs against cp (RUNS=15 by default)
BUILD := build

.PHONY: all test demo pictures core bench clean

all:
	@tools/install-deps.sh build
	cmake -S . -B $(BUILD) -DNOZA_BUILD_TESTS=OFF
	cmake --build $(BUILD) -j$$(nproc)

test:
	@tools/install-deps.sh test
	cmake -S . -B $(BUILD) -DNOZA_BUILD_TESTS=ON
	cmake --build $(BUILD) -j$$(nproc)
	cd $(BUILD) && ctest --output-on-failure -j$$(nproc)

demo: all
	rm -rf $(BUILD)/demo
	$(BUILD)/make_demo $(BUILD)/demo
	cd $(BUILD)/demo && ../noza song /M /A
	@echo
	@echo "The converted song is $(BUILD)/demo/song.rcp; the original is $(BUILD)/demo/song.old,"
	@echo "and $(BUILD)/demo/NOZA.ADR shows how the CM6 file was cut into exclusive blocks."

pictures: test
	$(BUILD)/pictures_test

core:
	@tools/install-deps.sh build
	cmake -S . -B $(BUILD)/core -DNOZA_CORE_ONLY=ON
	cmake --build $(BUILD)/core -j$$(nproc)
	cd $(BUILD)/core && ctest --output-on-failure

bench: all
	@tools/install-deps.sh bench
	bench/run $(BUILD)

clean:
	rm -rf $(BUILD)
