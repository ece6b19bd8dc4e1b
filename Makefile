# Wraps CMake: `make run` builds and starts the program, `make test` builds
# and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# `make install` puts the program under PREFIX, below DESTDIR when staging;
# `make uninstall` with the same two takes it away again.
PREFIX ?= /usr/local
DESTDIR ?=
# The time the package gives its files: the SOURCE_DATE_EPOCH a packager
# sets, else the last commit's, so that two `make deb` of one commit make the
# same bytes; in a tarball, with no git, the day of NEWS's newest entry.
SOURCE_DATE_EPOCH ?= $(shell { prefix=$$(git rev-parse --show-prefix 2>/dev/null) && [ -z "$$prefix" ] && \
  git log -1 --format=%ct; } || date -u +%s -d "$$(sed -n '1s/.*(\(.*\))$$/\1/p' NEWS)")

# CMake takes CXX at a build folder's first configure only, and would go on
# with the compiler it found then: a folder made with another one is refused.
ifneq ($(origin CXX),default)
same_compiler = @configured=$$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' $(BUILD)/CMakeCache.txt 2>/dev/null); \
  wanted=$$(command -v $(firstword $(CXX))); \
  if [ -n "$$configured" ] && [ "$$(realpath -- "$$configured")" != "$$(realpath -q -- "$$wanted")" ]; then \
    echo "$(BUILD) was configured with $$configured, not CXX=$(CXX): give another folder (BUILD=...) or remove this one (make clean)" >&2; \
    exit 1; \
  fi
endif

# The scripts it runs leave no compiled Python (__pycache__) in the tree.
export PYTHONDONTWRITEBYTECODE := 1

# Each install's own manifest in the build folder, named after where it went.
manifest = $(abspath $(BUILD))/install-manifests/$(subst /,%2F,$(subst %,%25,$(abspath $(DESTDIR)$(PREFIX)))).txt

.PHONY: all build run test install uninstall deb bench pictures format clean

all: build

# A build folder starts without the tests, so that building and playing
# need nothing the tests need (GoogleTest, tmux, X); `make test` adds them.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DBUILD_TESTING=OFF $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	$(same_compiler)
	cmake --build $(BUILD) -j $(JOBS)

# Runs from the repository root, where the help file filemsg.msg lives.
run: build
	./$(BUILD)/mokisaru

test:
	$(same_compiler)
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# `make install` and `make deb` start with umask 022: the folders that
# installing makes take the umask, and a strict one (077) would leave them to
# their owner alone.
install: build
	mkdir -p $(dir $(manifest))
	umask 022 && DESTDIR="$(abspath $(DESTDIR))" MOKISARU_MANIFEST="$(manifest)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	cmake -DMANIFEST="$(manifest)" -P dist/uninstall.cmake

# The Debian package, written to $(BUILD).
deb: build
	cd $(BUILD) && umask 022 && SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH) cpack -G DEB

bench: build
	python3 tests/bench/bench.py --binary $(BUILD)/mokisaru
	cmake --build $(BUILD) --target records_report_tool
	python3 tests/bench/records_scale.py --tool $(BUILD)/records_report_tool
	sh tests/web/bench.sh $(BUILD)

# Plays a round in tmux and writes the README's screen pictures to docs/.
pictures: build
	python3 tests/pictures/make_pictures.py --binary $(BUILD)/mokisaru --out docs

# Formats the tree with the repository's .clang-format.
format:
	git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format -i

clean:
	rm -rf $(BUILD)
