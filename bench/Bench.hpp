#pragma once
// Benchmarks register themselves by name: `quorvane-bench NAME ARGS…`.

#include <QStringList>

#include <functional>

namespace qvbench {

using Command = std::function<int(const QStringList& args)>;

struct Registration {
    Registration(const char* name, const char* usage, Command command);
};

} // namespace qvbench

#define QV_BENCH_CONCAT2(a, b) a##b
#define QV_BENCH_CONCAT(a, b) QV_BENCH_CONCAT2(a, b)
#define QV_BENCH(name, usage, fn) static ::qvbench::Registration QV_BENCH_CONCAT(qvBenchReg_, __LINE__)(name, usage, fn)
