# The project's commands; see README.md.
MODEL  ?= build/models/sample.stl
JOBS   ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: run test bench format lint install package

run:
	@sh cmake/deps.sh run
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS) --target stlview make_stl
	@[ -f build/models/sample.stl ] || { mkdir -p build/models && build/linux/tools/make_stl torus 4800 build/models/sample.stl 70; }
	build/linux/viewer/stlview "$(MODEL)"

test:
	@sh cmake/deps.sh test
	sh cmake/test-all.sh

bench:
	@sh cmake/deps.sh bench
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	sh cmake/bench-all.sh

format:
	@sh cmake/deps.sh format
	sh cmake/format.sh apply

lint:
	@sh cmake/deps.sh lint
	JOBS=$(JOBS) sh cmake/lint.sh

# The Linux programs, desktop entry, icons, thumbnailer, manual pages and shell completions under PREFIX.
install:
	@sh cmake/deps.sh run
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS) --target stlview stlsnap stlview_docs stlview_completions
	cmake --install build/linux --prefix "$(PREFIX)"

# build/linux/packages/stlview_*.deb, and build/windows/packages/stlview-*-win32.zip
# and stlview-*-setup.exe, which hold the 64-bit thumbnail provider of the
# windows64 build beside the 32-bit programs.
package:
	@sh cmake/deps.sh package
	cmake --preset linux >/dev/null
	cmake --build --preset linux -j $(JOBS) --target stlview stlsnap stlview_docs stlview_completions
	cd build/linux && cpack -G DEB
	cmake --preset windows64 >/dev/null
	cmake --build --preset windows64 -j $(JOBS) --target stlthumb
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS) --target stlview stlsnap stlthumb
	cd build/windows && cpack -G ZIP && cpack -G NSIS
