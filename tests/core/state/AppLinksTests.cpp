/*
 * Table-driven checks of how the app's web links are built: a configured site is taken unchanged
 * or replaced whole by a fallback, and page names are then appended to the chosen base.
 */
#include "core/state/AppLinks.hpp"

#include <gtest/gtest.h>

using namespace qv;

TEST(AppLinks, ConfiguredSiteMustBeHttpsWithAHost)
{
    const QString fallback = "https://fallback.example";
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"https://docs.example.org/quorvane", "https://docs.example.org/quorvane"},
        {"http://docs.example.org", "https://fallback.example"},
        {"HTTPS://docs.example.org", "https://fallback.example"},
        {"https:///no-host", "https://fallback.example"},
        {"https://", "https://fallback.example"},
        {"", "https://fallback.example"},
        {"not a url at all", "https://fallback.example"},
        {"file:///etc/passwd", "https://fallback.example"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppLinks::configured(c.value, fallback).toString(), c.expected) << c.value;
    }
}

TEST(AppLinks, PagesAppendOnePathComponentAfterOneSlash)
{
    // With or without a final slash, /app gives /app/support.html. Ordinary relative URL
    // resolution would drop app when the slash is missing.
    const struct {
        const char* base;
        const char* expected;
    } cases[] = {
        {"https://example.org", "https://example.org/support.html"},
        {"https://example.org/", "https://example.org/support.html"},
        {"https://example.org/app/", "https://example.org/app/support.html"},
        {"https://example.org/app", "https://example.org/app/support.html"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppLinks::appending(QUrl(c.base), "support.html").toString(), c.expected) << c.base;
    }
    EXPECT_EQ(AppLinks::support(), AppLinks::appending(AppLinks::site(), "support.html"));
    EXPECT_EQ(AppLinks::updates(), AppLinks::appending(AppLinks::site(), "releases"));
    EXPECT_EQ(AppLinks::site().scheme(), "https");
}
