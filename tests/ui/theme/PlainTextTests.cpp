// The plain-text helpers: a tooltip, a button text and a message box show
// the text they are given, character for character.

#include "ui/theme/PlainText.hpp"

#include "support/ShownVerbatim.hpp"

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace qv;

TEST(PlainText, TooltipsAndButtonTextsRenderToTheirText)
{
    // The samples cover what rich text would alter: tags that vanish, an entity that turns into
    // another character, and a line break and double spaces that collapse. The empty text must
    // stay empty.
    const char* const texts[] = {
        "plain name.txt", "a & b", "<b>x</b>", "<img src=x>", "&lt;", "<i>gone\nsecond  line", "  <p>lead", "",
    };
    for (const char* raw : texts) {
        const QString text = QString::fromUtf8(raw);
        SCOPED_TRACE(raw);
        const QString tip = PlainText::toolTip(text);
        EXPECT_EQ(qvtest::renderedText(tip), text);
        if (!Qt::mightBeRichText(text)) {
            EXPECT_EQ(tip, text) << "a text Qt shows as it is stays as it is";
        }
        QPushButton button(PlainText::buttonText(text));
        // Qt takes a single ampersand in a button text as a shortcut mark and a doubled one as a
        // literal, so "a & b" is held as "a && b" and is folded back before comparing.
        EXPECT_EQ(QString(button.text()).replace(QLatin1String("&&"), QLatin1String("&")), text);
        EXPECT_EQ(button.shortcut(), QKeySequence()) << "no letter of a name becomes a shortcut";
    }
}

TEST(PlainText, MessageBoxShowsTextAndInformativeTextAsPlainText)
{
    const QString name = QStringLiteral("<i>gone");
    // Either text may be set first, and neither order may let the tag in the name be interpreted.
    for (const bool informativeFirst : {true, false}) {
        SCOPED_TRACE(informativeFirst);
        QMessageBox box;
        if (informativeFirst) {
            PlainText::setInformativeText(&box, QStringLiteral("Could not read ") + name);
            PlainText::box(&box)->setText(name);
        } else {
            PlainText::box(&box)->setText(name);
            PlainText::setInformativeText(&box, QStringLiteral("Could not read ") + name);
        }
        const qvtest::ShownName seen = qvtest::showsVerbatim(&box, name);
        // The name is expected twice, once as the main text and once at the end of the informative
        // text.
        EXPECT_EQ(seen.shown, 2);
        EXPECT_TRUE(seen.faults.isEmpty()) << seen.faults.join('\n').toStdString();
    }
}
