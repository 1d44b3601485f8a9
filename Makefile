# Front door of the build. Two commands are the contract:
#   make demo   build the release binary and run the document commands on the bundled example:
#               lint examples/bookstore.yaml, validate examples/bookstore.overlay.yaml, apply it
#               to examples/bookstore.yaml, compare the document with an edited copy, merge it
#               with a second API and keep the merged document's public reading operations,
#               then generate the example's TypeScript SDK and compile it (scripts/demo)
#   make test   build the test configuration (sanitizers, unity build) and run every test
# and more for developers:
#   make bench [BENCH=<name>]   build the benchmarks in release and run each once (bench/README.md)
#   make fuzz                   build the libFuzzer targets with clang
#   make tsan [TSAN_TESTS=<gtest filter>]
#                               build generator_test with ThreadSanitizer (build type Tsan, in
#                               build/tsan; never part of `make test`) and run the tests of the code
#                               that runs tasks at once, by default the Terraform provider model's
#                               (TSAN_TESTS='Terraform*'); a race fails the run
#   make sdk-check              the checks that need outside tool chains and servers (never part
#                               of `make test`): installs docker-registry and skopeo, builds the
#                               test configuration and runs the tests those checks gate — bundles
#                               pushed to and loaded from a real registry and read by skopeo
#                               (VANTOREL_REGISTRY_CHECK=1), the generated mock server run with
#                               go and the SDK of every quickstart target compiled with its
#                               tool chain (VANTOREL_SDK_CHECK=1)
#   make sdk-check TARGET=typescript
#                               generates the TypeScript SDK of each document of
#                               bench/sdk_check/typescript/documents.txt into
#                               build/release/sdk-check/typescript/<name>/, type-checks it with the
#                               pinned tsc and runs the node call harness against a fake server
#                               (bench/sdk_check.cpp); the line before the last counts the
#                               operations of all documents (each one left out must be explained
#                               in bench/sdk_check/<target>/left_out.txt; the same for go and python)
#                                 sdk-check operations: documents=N declared=D generated=G
#                               then, for every target, the largest document that generated, its
#                               generation and its build steps (tsc, go build, py_compile and mypy,
#                               javac, mcs, ...) timed with their peak memory
#                                 sdk-check scale: document=<name> files=F generate_s=X generate_rss_mb=Y build_s=B build_rss_mb=Z
#                               and the last line is
#                                 sdk-check typescript: documents=N generated=G typechecked=T calls=C calls_ok=K
#   make sdk-check TARGET=go    generates the Go module of each document of
#                               bench/sdk_check/go/documents.txt into build/release/sdk-check/go/<name>/,
#                               runs go build and go vet offline (GOPROXY=off, GOFLAGS=-mod=mod, a
#                               scratch GOCACHE and GOPATH), checks that gofmt -l lists nothing and
#                               runs the Go call harness (bench/sdk_check/go/harness, a module that
#                               replaces the generated one) against a fake server; last line
#                                 sdk-check go: documents=N generated=G built=B vetted=V calls=K calls_ok=J
#   make sdk-check TARGET=cli   generates the command-line program of each document of
#                               bench/sdk_check/cli/documents.txt into build/release/sdk-check/cli/<name>/,
#                               runs go build and go vet offline in GOPATH mode against Debian's cobra
#                               (/usr/share/gocode), checks that gofmt -l lists nothing, and runs the
#                               README's commands (parameter flags, a JSON body, an error status, --help)
#                               against a fake server; last line
#                                 sdk-check cli: documents=N generated=G built=B vetted=V calls=K calls_ok=J refused=R
#   make sdk-check TARGET=python
#                               generates the Python SDK of each document of
#                               bench/sdk_check/python/documents.txt into
#                               build/release/sdk-check/python/<name>/, byte-compiles every file with
#                               /usr/bin/python3 -m py_compile, type-checks the package with mypy
#                               --strict and runs the call harness (bench/sdk_check/python/harness.py,
#                               /usr/bin/python3) against a fake server (bench/sdk_check.cpp); last line
#                                 sdk-check python: documents=N generated=G compiled=C typechecked=T calls=K calls_ok=J
#   make sdk-check TARGET=php   generates the Composer package of each document of
#                               bench/sdk_check/php/documents.txt into build/release/sdk-check/php/<name>/,
#                               runs php -l over every file, loads every class through an autoloader
#                               (Debian's Guzzle and PSR-7, no Composer run) and runs the PHP harness
#                               against a fake server; for a document with planned calls, also its
#                               generated tests against the Go target's mock server with a PHPUnit
#                               stand-in (their tally printed, not gating); last line
#                                 sdk-check php: documents=N generated=G linted=L loaded=D calls=K calls_ok=J refused=R
#   make sdk-check TARGET=terraform
#                               generates the Terraform provider of each document of
#                               bench/sdk_check/terraform/documents.txt (with its entity overlay) into
#                               build/release/sdk-check/terraform/<name>/ and checks it offline: gofmt
#                               parses every .go file and changes none, internal/sdk builds and vets,
#                               every resource of the model has its file, registration and example,
#                               every HCL file passes the project's HCL reader and formatter and the
#                               reference hcl/v2 library (Debian's, GOPATH mode) and terraform fmt
#                               (offline, where installed), and the provider
#                               imports only the standard library and the plugin framework; last line
#                                 sdk-check terraform: documents=N generated=G parsed=P sdk_built=B resources=R examples=E examples_ok=X refused=F
#   make sdk-check TARGET=mockserver
#                               generates the Go SDK of each document of
#                               bench/sdk_check/mockserver/documents.txt with its mock server into
#                               build/release/sdk-check/mockserver/<name>/tests/mockserver, builds and
#                               vets the server offline, checks gofmt, starts it as target testing does
#                               (go run main.go on 18080) and runs the Go harness's calls against it;
#                               then a hostile document and `vantorel test` on a local workflow; last line
#                                 sdk-check mockserver: documents=N generated=G built=B vetted=V started=S calls=K calls_ok=J tested=T refused=R
#   make sdk-check TARGET=mcp-typescript
#                               generates the MCP server of each document of
#                               bench/sdk_check/mcp-typescript/documents.txt into
#                               build/release/sdk-check/mcp-typescript/<name>/, type-checks and
#                               compiles it with tsc against the packages of that folder's lock file
#                               (the MCP SDK and zod, npm ci there), starts it over stdio with the
#                               protocol's client (harness.mjs), lists its tools and calls two of
#                               the plan against a fake server; last line
#                                 sdk-check mcp-typescript: documents=N generated=G typechecked=T started=S tools=L calls=K calls_ok=J
#   make sdk-check TARGET=java  installs openjdk-17-jdk-headless and libjackson2-databind-java, generates
#                               the Java library of each document of bench/sdk_check/java/documents.txt
#                               into build/release/sdk-check/java/<name>/ with formatting on, compiles it
#                               with javac --release 11 -Xlint:all against Debian's Jackson jars (no
#                               warning but deprecation) and runs the Java call harness
#                               (bench/sdk_check/java/harness) against a fake server; for a document
#                               with calls it also compiles the library's generated tests and runs
#                               them against its generated mock server (go, offline); last lines
#                                 sdk-check java tests against the mock server: tests=T tests_ok=P
#                                 sdk-check java: documents=N generated=G compiled=C calls=K calls_ok=J refused=R
#   make sdk-check TARGET=postman
#                               generates the Postman collection and environment of each document of
#                               bench/sdk_check/postman/documents.txt into
#                               build/release/sdk-check/postman/<name>/, loads each collection with npm
#                               postman-collection and runs it with npm newman (both locked in
#                               bench/sdk_check/postman, npm ci) against a fake server with test
#                               credentials, checking every request against the document
#                               (bench/sdk_check/postman/harness.js); last line
#                                 sdk-check postman: documents=N generated=G loaded=L calls=K calls_ok=J refused=R
#   make sdk-check TARGET=csharp
#                               installs mono-mcs, mono-runtime, libmono-system-net-http4.0-cil and
#                               libnewtonsoft-json-cil-dev, generates the C# library of each document of
#                               bench/sdk_check/csharp/documents.txt into build/release/sdk-check/csharp/<name>/,
#                               compiles every source with mcs (C# 7.2, warnings as errors, against
#                               System.Net.Http and Debian's Newtonsoft.Json) and runs the call harness
#                               (bench/sdk_check/csharp/harness/Harness.cs on mono) against a fake server;
#                               with go, documents with planned calls also run their generated tests
#                               against their generated mock server (a tally line); last line
#                                 sdk-check csharp: documents=N generated=G compiled=C calls=K calls_ok=J refused=R
#   make sdk-check TARGET=ruby  generates the gem of each document of bench/sdk_check/ruby/documents.txt
#                               with formatting on into build/release/sdk-check/ruby/<name>/, checks
#                               every .rb and .rbi file with ruby -wc (no warning), loads the gem and runs
#                               the call harness (bench/sdk_check/ruby/harness.rb) against a fake server;
#                               with go, documents with planned calls also run their generated minitest
#                               tests against their generated mock server (a tally line); last line
#                                 sdk-check ruby: documents=N generated=G compiled=C loaded=D calls=K calls_ok=J refused=R
#   make sdk-check TARGET=unity
#                               installs the C# check's packages, generates the Unity package of each document
#                               of bench/sdk_check/unity/documents.txt into build/release/sdk-check/unity/<name>/,
#                               checks every file and folder has its .meta and no GUID repeats, compiles every
#                               Runtime/ source with mcs (C# 7.2, warnings as errors) against the UnityEngine
#                               stand-in of bench/sdk_check/unity/stub and Debian's Newtonsoft.Json, and runs the
#                               C# call harness with a pumped main thread against a fake server; last line
#                                 sdk-check unity: documents=N generated=G compiled=C calls=K calls_ok=J refused=R
#   make corpus                 read outside corpora of API descriptions end to end (never part of
#                               `make test`): installs the Swagger fixtures of Debian's go-openapi
#                               packages and the npm packages of bench/corpus (npm ci, as locked),
#                               builds bench/corpus_check.cpp in release and runs it over every
#                               OpenAPI 3.x document of the APIs.guru corpus and every Swagger 2.0
#                               document (bench/README.md), localizes and inlines the multi-file
#                               sets of Debian's kin-openapi package (openapi3/testdata) and cleans
#                               and inlines the 3.x documents of testdata/oas-examples;
#                               it prints the lines
#                                 multifile: documents=N localized=L resolved=R inline_same=S redocly_same=D
#                                 examples: documents=N loaded=L ... cleaned=C inlined=I inline_errors=E transform_breaks=B
#                                 corpus: documents=N read=R hard_errors=H loaded=L same_value=S idempotent=I byte_identical=B
#                                   max_load_ratio=X walk_items=W walk_mismatches=M resolved=R2 with_errors=E
#                                   indexed=X2 circular_valid=V circular_invalid=I2
#                                 corpus: yaml byte_identical=B of loaded=L, json byte_identical=B2 of loaded=L2
#                                   (the same for examples: and swagger-corpus:: unedited writes that are
#                                   the source byte for byte, by the source's format)
#                                 swagger-corpus: documents=N loaded=L clean=C agree=A converted=X converted_valid=Y
#                                   valid_after_upgrade=V oas30_schema=S
#                                 types: documents=N schemas=S types=T max_ratio=R
#                                   (registered model types of a new SDK's AST per schema that can give
#                                   one: the component schemas and the inline objects, enums and unions
#                                   converted, each once; the largest documents and the highest ratios
#                                   on stderr)
#   make corpus-terraform       only the Terraform part of `make corpus` over the APIs.guru corpus,
#                               in four processes at once (a few minutes); last line
#                                 corpus: terraform: documents=N with_entities=E shards_lost=0
#                                   tf_providers=P tf_resources=R tf_failed=F
.PHONY: demo test deps release bench fuzz tsan corpus corpus-terraform sdk-check clean

# One compiler process per core, capped so that each has the memory of the heaviest unit seen
# (scripts/jobs).
JOBS ?= $(shell scripts/jobs)
export CCACHE_MAXSIZE ?= 10G

deps:
	@scripts/install-deps

build/release/build.ninja: | deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release

build/test/build.ninja: | deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Test -DCMAKE_UNITY_BUILD=ON

release: deps build/release/build.ninja
	@start=$$(date +%s); cmake --build build/release -j $(JOBS) --target vantorel || exit 1; \
	scripts/build-report build/release "$$start"

demo: release
	@scripts/demo build/release/vantorel

# After the tests: the durations, what the build's compile steps cost (units, CPU seconds, the
# slowest and the largest unit, the ten heaviest by time and by memory) and what the test parts
# cost (parts, CPU seconds, the costliest part: scripts/build-report),
# the compiler cache's hits and misses of this build (its own stats log, so other builds on the
# machine do not count), and any test or conformance suite that was skipped (scripts/test-report).
test: deps build/test/build.ninja
	@rm -f build/test/ccache-stats.log; start=$$(date +%s); \
	CCACHE_STATSLOG=$(CURDIR)/build/test/ccache-stats.log cmake --build build/test -j $(JOBS) || exit 1; \
	built=$$(date +%s); \
	rm -rf build/test/skipped-suites.txt build/test/test-results; \
	(cd build/test && ctest --output-on-failure -j $(JOBS)); rc=$$?; \
	done=$$(date +%s); \
	echo "build: $$((built - start))s, tests: $$((done - built))s"; \
	scripts/build-report build/test "$$start"; \
	scripts/test-report build/test; \
	exit $$rc

# The benchmarks run in release, each once, after all are built. They share the release build's
# folder and objects with `make demo`, so that nothing is compiled twice.
bench: deps
	@if [ -n "$(BENCH)" ] && [ ! -f bench/$(BENCH).cpp ]; then \
	  echo "no benchmark bench/$(BENCH).cpp; there are: $$(cd bench && ls *.cpp | grep -vx corpus_check.cpp | sed 's/\.cpp$$//' | paste -sd ' ')" >&2; exit 2; \
	fi
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BENCH=ON
	@start=$$(date +%s); cmake --build build/release -j $(JOBS) --target $(if $(BENCH),bench_$(BENCH),benchmarks) || exit 1; \
	scripts/build-report build/release "$$start"
	cmake --build build/release --target run_bench$(if $(BENCH),_$(BENCH))

# Fuzz targets (fuzz/*.cpp) with clang and libFuzzer; run one with e.g.
#   build/fuzz/fuzz/fuzz_yaml_roundtrip -max_total_time=60
fuzz:
	@scripts/install-deps clang-16 libclang-rt-16-dev
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Fuzz -DCMAKE_CXX_COMPILER=clang++-16 -DVANTOREL_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)

# ThreadSanitizer cannot share a build with AddressSanitizer, hence a folder of its own.
TSAN_TESTS ?= Terraform*
tsan: deps
	cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Tsan -DCMAKE_UNITY_BUILD=ON
	cmake --build build/tsan -j $(JOBS) --target generator_test
	GTEST_FILTER='$(TSAN_TESTS)' TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan -R '^generator(-[0-9]+)?$$' --output-on-failure

# The Swagger fixtures are test data of these Debian packages (their `fixtures` folders).
CORPUS_DEBS := golang-github-go-openapi-spec-dev golang-github-go-openapi-loads-dev \
               golang-github-go-openapi-analysis-dev golang-github-go-openapi-validate-dev
# Multi-file OpenAPI 3 documents: the sets of this package's openapi3/testdata folder.
MULTIFILE_DEB := golang-github-getkin-kin-openapi-dev

# npm ci runs again only when the lock file changed since the last install.
corpus:
	@scripts/install-deps $(CORPUS_DEBS) $(MULTIFILE_DEB)
	@for d in bench/corpus bench/peers; do \
	  if [ ! $$d/node_modules/.package-lock.json -nt $$d/package-lock.json ]; then \
	    echo "corpus: npm ci in $$d" >&2; \
	    (cd $$d && npm ci --no-audit --no-fund --ignore-scripts) || exit 1; \
	  fi; \
	done
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BENCH=ON
	cmake --build build/release -j $(JOBS) --target corpus_check
	@start=$$(date +%s); \
	build/release/bench/corpus_check bench/corpus bench/corpus/exclusions.txt \
	  --multifile $$(dpkg -L $(MULTIFILE_DEB) | grep '/openapi3/testdata$$') \
	  --examples testdata/oas-examples \
	  $$(dpkg -L $(CORPUS_DEBS) | grep '/fixtures$$' | sort -u); rc=$$?; \
	echo "corpus: $$(( $$(date +%s) - start ))s"; exit $$rc

corpus-terraform:
	@if [ ! bench/corpus/node_modules/.package-lock.json -nt bench/corpus/package-lock.json ]; then \
	  echo "corpus: npm ci in bench/corpus" >&2; \
	  (cd bench/corpus && npm ci --no-audit --no-fund --ignore-scripts) || exit 1; \
	fi
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BENCH=ON
	cmake --build build/release -j $(JOBS) --target corpus_check
	build/release/bench/corpus_check bench/corpus --terraform 4

# Debian packages a target's check needs beyond `make test`'s.
SDK_CHECK_PACKAGES_java := openjdk-17-jdk-headless libjackson2-databind-java
SDK_CHECK_PACKAGES_terraform := golang-github-hashicorp-hcl-v2-dev
SDK_CHECK_PACKAGES_csharp := mono-mcs mono-runtime libmono-system-net-http4.0-cil libnewtonsoft-json-cil-dev
SDK_CHECK_PACKAGES_php := php-cli php-guzzlehttp-guzzle php-guzzlehttp-psr7
SDK_CHECK_PACKAGES_ruby := ruby
SDK_CHECK_PACKAGES_unity := $(SDK_CHECK_PACKAGES_csharp)

ifneq ($(filter $(TARGET),typescript python go terraform mockserver mcp-typescript cli java postman csharp php ruby unity),)
sdk-check:
	@scripts/install-deps $(SDK_CHECK_PACKAGES_$(TARGET))
	@if [ ! bench/corpus/node_modules/.package-lock.json -nt bench/corpus/package-lock.json ]; then \
	  echo "sdk-check: npm ci in bench/corpus" >&2; \
	  (cd bench/corpus && npm ci --no-audit --no-fund --ignore-scripts) || exit 1; \
	fi
	@if [ "$(TARGET)" = postman ] && \
	    [ ! bench/sdk_check/postman/node_modules/.package-lock.json -nt bench/sdk_check/postman/package-lock.json ]; then \
	  echo "sdk-check: npm ci in bench/sdk_check/postman" >&2; \
	  (cd bench/sdk_check/postman && npm ci --no-audit --no-fund --ignore-scripts) || exit 1; \
	fi
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTOREL_BENCH=ON
	cmake --build build/release -j $(JOBS) --target sdk_check $(if $(filter mockserver,$(TARGET)),vantorel)
	build/release/bench/sdk_check . --target $(TARGET)
else
sdk-check: build/test/build.ninja
	@scripts/install-deps docker-registry skopeo
	cmake --build build/test -j $(JOBS) --target core_test generator_test cli_test
	VANTOREL_REGISTRY_CHECK=1 VANTOREL_SDK_CHECK=1 GTEST_FILTER='RealRegistry*:*SdkCheck*' \
	  ctest --test-dir build/test -R '^(core|generator|cli)(-[0-9]+)?$$' --output-on-failure
endif

clean:
	rm -rf build
