/*
 * Checks the exact script text that announces a host event to the page, and the rule that a
 * document hears it only when its origin equals the app's.
 */
#include "host/page_events.hpp"

#include <gtest/gtest.h>

namespace korva::host {
namespace {

TEST(PageEventsTest, TheScriptDispatchesNameAndValueAsAsciiJson) {
  // ordered_json keeps the members in this order, which the exact comparison needs.
  nlohmann::ordered_json value = {{"phase", "downloading"}, {"gameVersion", "1.0\u2028</script>\xC3\xA9"}};
  const std::string script = page_event_script("install:progress", value);
  EXPECT_EQ(script,
            "window.dispatchEvent(new CustomEvent(\"korva:host-event\",{detail:{\"name\":\"install:progress\","
            "\"value\":{\"phase\":\"downloading\",\"gameVersion\":\"1.0\\u2028</script>\\u00e9\"}}}));");
  // Where char is signed, a byte such as 0xC3 would be negative and pass without the cast.
  for (const char c : script) EXPECT_LT(static_cast<unsigned char>(c), 0x80U);
}

TEST(PageEventsTest, OnlyTheAppsOwnOriginHearsAnnouncements) {
  struct Case {
    const char* url;
    bool hears;
  };
  for (const Case& c :
       {Case{"korva://app/index.html", true}, Case{"KORVA://APP/", true}, Case{"korva://app.evil/index.html", false},
        Case{"http://127.0.0.1:5173/", false}, Case{"about:blank", false}, Case{"", false}}) {
    EXPECT_EQ(may_hear_events(c.url, "korva://app"), c.hears) << c.url;
  }
  // An empty app origin matches no document.
  EXPECT_FALSE(may_hear_events("korva://app/", ""));
}

}  // namespace
}  // namespace korva::host
