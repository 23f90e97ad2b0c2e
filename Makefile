# The project's commands; see README.md.
MODEL ?= build/models/sample.stl
JOBS  ?= $(shell nproc)

.PHONY: run test bench format lint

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
