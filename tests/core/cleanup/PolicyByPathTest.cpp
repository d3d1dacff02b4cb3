// The policy judged by path alone, as lists use it before they offer to
// stage: no file is read, so a missing item under home passes while the
// path rules still refuse protected and foreign locations.

#include "core/cleanup/CleanupPolicy.hpp"

#include <QDir>

#include <gtest/gtest.h>

using namespace qv;

TEST(CleanupPolicyByPath, RefusesByPathRulesWithoutReadingFiles)
{
    const QString home = QDir::homePath();
    struct Case {
        const char* name;
        QString path;
        bool refused;
    } cases[] = {
        {"a download that does not exist (yet)", home + "/Downloads/never-written.iso", false},
        {"a private key folder", home + "/.ssh/id_ed25519", true},
        {"a system folder outside home", "/usr/share/doc/bash/README", true},
        {"a model store another tool manages", home + "/.ollama/models/blob", true},
    };
    for (const Case& c : cases) {
        const auto refusal = CleanupPolicy::refusalByPath(c.path, "/opt/quorvane/bin", home + "/.local/share/Quorvane");
        EXPECT_EQ(refusal.has_value(), c.refused) << c.name;
        if (refusal) {
            EXPECT_FALSE(refusal->isEmpty()) << c.name;
        }
    }
}
