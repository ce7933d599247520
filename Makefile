# Set-up on a fresh Debian machine: `make demo` (the main job) and `make test` (the whole suite).
# BUILD selects the build folder (one Wine prefix and display per build folder).
BUILD ?= build
JOBS  ?= $(shell nproc)
export QUENDRA_BUILD := $(abspath $(BUILD))
# The test programs with threads, run again under ThreadSanitizer (tools/run-tests names the same).
TSAN_TESTS := parallel_tests pipeline_tests runner_portable_tests posix_tests par2_tests main_watch_portable_tests
FUZZ_TARGETS := $(patsubst %,fuzz_%,runner_command_line restore_command_line info_file password_file hand_over \
                settings_values posix_options digest_list par2_packets)

.PHONY: all build test test-large demo bench setup native fuzz-build fuzz dist install clean

all: build

setup:
	@bash tools/setup-machine

$(BUILD)/CMakeCache.txt: | setup
	@openssl_prefix=$$(bash tools/build-openssl) && \
	cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
	      -DQUENDRA_OPENSSL=$$openssl_prefix -DCMAKE_BUILD_TYPE=Release >/dev/null

build: setup $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS)

# The portable modules built natively under AddressSanitizer and UndefinedBehaviorSanitizer.
native: setup
	@cmake -S . -B $(BUILD)/native -DCMAKE_BUILD_TYPE=Debug >/dev/null
	@cmake --build $(BUILD)/native -j $(JOBS)
	@cmake -S . -B $(BUILD)/native-tsan -DCMAKE_BUILD_TYPE=Debug -DQUENDRA_SANITIZE=thread >/dev/null
	@cmake --build $(BUILD)/native-tsan -j $(JOBS) --target $(TSAN_TESTS)

# The fuzz targets (clang, libFuzzer, ASan and UBSan) in a folder of their own.
FUZZ_SECONDS ?= 60
fuzz-build: setup
	@cmake -S . -B $(BUILD)/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
	      -DQUENDRA_FUZZ=ON -DQUENDRA_SANITIZE=fuzzer-no-link,address,undefined >/dev/null
	@cmake --build $(BUILD)/fuzz -j $(JOBS) --target $(FUZZ_TARGETS)

# Each target for FUZZ_SECONDS (a minute by default).
fuzz: fuzz-build
	@bash tools/run-fuzz $(BUILD)/fuzz $(FUZZ_SECONDS)

test: build native fuzz-build
	@bash tools/run-tests $(BUILD)

# The native restore of a file over 4 GiB made by the runner (about 8.5 GB of disk for a minute).
test-large: build native
	@unset DISPLAY; tools/run-windows --start && \
	DISPLAY=:$$(cat $(BUILD)/.display) QUENDRA_WINE_READY=1 QUENDRA_LARGE_TESTS=1 \
	    $(BUILD)/native/tests/posix_wine_tests --gtest_filter='*FourGiB*'; status=$$?; \
	tools/run-windows --stop; exit $$status

# The release: BUILD/dist/Quendra-VERSION.zip and quendra-restore-VERSION-SYSTEM-MACHINE.tar.gz.
dist: build
	@JOBS=$(JOBS) bash tools/make-dist $(BUILD)

# quendra-restore and quendra-split (static, as in the release) with the restore tool that
# quendra-split copies, the manual pages and the completions, under PREFIX.
PREFIX ?= /usr/local
install: build
	@cmake -S . -B $(BUILD)/native-release -DCMAKE_BUILD_TYPE=Release -DQUENDRA_SANITIZE= \
	      -DOPENSSL_USE_STATIC_LIBS=TRUE -DQUENDRA_STATIC_TOOLS=ON \
	      -DQUENDRA_RESTORE_TOOL=$(abspath $(BUILD))/bin/QuendraJoint.exe >/dev/null
	@cmake --build $(BUILD)/native-release -j $(JOBS) --target quendra-restore quendra-split
	@cmake --install $(BUILD)/native-release --prefix $(PREFIX) --strip

demo: build
	@bash tools/demo $(BUILD) $(DEMO_FILE)

bench: build
	@bash bench/run $(BUILD)

clean:
	@tools/run-windows --stop 2>/dev/null || true
	rm -rf $(BUILD)
