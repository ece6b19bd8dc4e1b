# Wraps CMake: `make run` builds and starts the program, `make test` builds
# and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build run test bench pictures clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Runs from the repository root, where the help file filemsg.msg lives.
run: build
	./$(BUILD)/mokisaru

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	python3 tests/bench/bench.py --binary $(BUILD)/mokisaru

# Plays a round in tmux and writes the README's screen pictures to docs/.
pictures: build
	python3 tests/pictures/make_pictures.py --binary $(BUILD)/mokisaru --out docs

clean:
	rm -rf $(BUILD)
