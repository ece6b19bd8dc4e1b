# Wraps CMake: `make run` builds and starts the program, `make test` builds
# and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# `make install` puts the program under PREFIX, below DESTDIR when staging.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build run test install deb bench pictures format clean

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

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The Debian package, written to $(BUILD).
deb: build
	cd $(BUILD) && cpack -G DEB

bench: build
	python3 tests/bench/bench.py --binary $(BUILD)/mokisaru

# Plays a round in tmux and writes the README's screen pictures to docs/.
pictures: build
	python3 tests/pictures/make_pictures.py --binary $(BUILD)/mokisaru --out docs

# Formats the tree with the repository's .clang-format.
format:
	git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD)
