# Wraps CMake: `make run` builds and starts the program, `make test` builds
# and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# `make install` puts the program under PREFIX, below DESTDIR when staging;
# `make uninstall` with the same two takes it away again.
PREFIX ?= /usr/local
DESTDIR ?=
# The time the package gives its files: the last commit's, so that two
# `make deb` of one commit make the same bytes.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)

# Each install's own manifest in the build folder, named after where it went.
manifest = $(abspath $(BUILD))/install-manifests/$(subst /,%2F,$(subst %,%25,$(abspath $(DESTDIR)$(PREFIX)))).txt

.PHONY: all build run test install uninstall deb bench pictures format clean

all: build

# A build folder starts without the tests, so that building and playing
# need nothing the tests need (GoogleTest, tmux, X); `make test` adds them.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DBUILD_TESTING=OFF $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Runs from the repository root, where the help file filemsg.msg lives.
run: build
	./$(BUILD)/mokisaru

test:
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

install: build
	mkdir -p $(dir $(manifest))
	DESTDIR="$(abspath $(DESTDIR))" MOKISARU_MANIFEST="$(manifest)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	cmake -DMANIFEST="$(manifest)" -P dist/uninstall.cmake

# The Debian package, written to $(BUILD).
deb: build
	cd $(BUILD) && $(if $(SOURCE_DATE_EPOCH),SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH)) cpack -G DEB

bench: build
	python3 tests/bench/bench.py --binary $(BUILD)/mokisaru
	sh tests/web/bench.sh $(BUILD)

# Plays a round in tmux and writes the README's screen pictures to docs/.
pictures: build
	python3 tests/pictures/make_pictures.py --binary $(BUILD)/mokisaru --out docs

# Formats the tree with the repository's .clang-format.
format:
	git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD)
