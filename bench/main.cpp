/*
 * Keeps a table of named benchmarks and runs the one named by the first argument. Registration
 * objects fill the table, which must happen before main looks the name up. The command gets the
 * remaining arguments, and its result becomes the exit status. A missing or unknown name prints
 * the known commands in sorted order and returns 2.
 */
#include "Bench.hpp"

#include "core/foundation/SQLiteProcess.hpp"

#include <QCoreApplication>

#include <cstdio>
#include <map>
#include <string>

namespace qvbench {

namespace {
struct Entry {
    std::string usage;
    Command command;
};
// The map is built on the first call, so it is ready even for a Registration constructed before
// main.
std::map<std::string, Entry>& registry()
{
    static std::map<std::string, Entry> entries;
    return entries;
}
} // namespace

Registration::Registration(const char* name, const char* usage, Command command)
{
    // A second registration under the same name replaces the first.
    registry()[name] = Entry{usage, std::move(command)};
}

} // namespace qvbench

int main(int argc, char** argv)
{
    qv::configureSQLiteForProcess(); // before the first connection
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    auto& entries = qvbench::registry();
    if (args.isEmpty() || entries.find(args.first().toStdString()) == entries.end()) {
        std::fprintf(stderr, "usage: quorvane-bench COMMAND [ARGS]\n");
        for (const auto& [name, entry] : entries) {
            std::fprintf(stderr, "  %s %s\n", name.c_str(), entry.usage.c_str());
        }
        return 2;
    }
    const std::string name = args.takeFirst().toStdString();
    return entries[name].command(args);
}
