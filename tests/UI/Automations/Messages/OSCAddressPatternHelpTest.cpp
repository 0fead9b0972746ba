/*
 * Checks the help button of the address field, which opens and closes a popover that explains
 * address patterns and links to the OSC documentation. The link goes to a callback given to the
 * constructor, so a test can record the URL without opening a browser.
 */
#include "UI/Automations/Messages/OSCAddressPatternHelp.h"

#include "Control/OSCDocumentation.h"
#include "MessageEditorTestSupport.h"

#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(OSCAddressPatternHelp, TheButtonTogglesThePopover) {
  QWidget window;
  // The window owns the button and deletes it. No link callback is passed, as the link is not
  // clicked here.
  auto* help = new OSCAddressPatternHelp({}, &window);
  ASSERT_TRUE(test::activate(window));
  EXPECT_FALSE(help->isPresented());
  EXPECT_FALSE(help->icon().isNull());
  help->click();
  EXPECT_TRUE(help->isPresented());
  help->click();
  EXPECT_FALSE(help->isPresented());

  // Closed by the system (a click outside it): the next click opens it again.
  help->click();
  ASSERT_TRUE(help->isPresented());
  // This closes the popover without going through the button, so the presented state has to follow
  // the popover. With a stale state the next click would close instead of open.
  help->popover()->close();
  EXPECT_FALSE(help->isPresented());
  help->click();
  EXPECT_TRUE(help->isPresented());
  help->setPresented(false);
}

TEST(OSCAddressPatternHelp, ExplainsThePatternsAndLinksTheDocumentation) {
  QWidget window;
  std::vector<QUrl> opened;
  auto* help = new OSCAddressPatternHelp([&](const QUrl& url) { opened.push_back(url); }, &window);
  ASSERT_TRUE(test::activate(window));
  help->setPresented(true);
  QFrame* popover = help->popover();
  ASSERT_NE(popover, nullptr);
  EXPECT_EQ(popover->width(), 340);
  // The patterns and explanations are two parallel lists: the entries at the same position belong
  // to one row.
  EXPECT_EQ(test::visibleLabels(popover, QStringLiteral("pattern")),
            (QStringList{"/cue/go", "/cue/*", "/cue/*/fire", "/cue/{go,stop}", "/cue/[1-5]", "/cue/**"}));
  EXPECT_EQ(test::visibleLabels(popover, QStringLiteral("explanation")),
            (QStringList{"Exact address", "Any child of /cue/", "Wildcard in the middle", "Matches /cue/go or /cue/stop",
                         "Matches /cue/1 through /cue/5", "Any address starting with /cue/"}));
  QStringList texts;
  for (QLabel* label : popover->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("OSC Address Patterns")));

  auto* link = popover->findChild<QToolButton*>(QStringLiteral("documentationLink"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(), QStringLiteral("Learn more about OSC in Quorvel"));
  EXPECT_FALSE(link->icon().isNull());
  link->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened.front(), oscDocumentationUrl());
}

}  // namespace
}  // namespace quorvel
