#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/utils/BBCode.h"

namespace zolkavra {
namespace {

TEST(BBCode, ConvertsEveryTagOfTheTable) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"no tags here", "no tags here"},
        {"[B]word[/b]", "<b>word</b>"},
        {"[i]a[/I] [u]b[/u] [s]c[/S]", "<i>a</i> <u>b</u> <s>c</s>"},
        {"a[br]b[/BR]", "a<br>b</br>"},
        {"one[n]two[N]three", "one\ntwo\nthree"},
        {"[html]bold [HTML]text", "bold text"},
        {"[b][b]twice[/b][/b]", "<b><b>twice</b></b>"},
        {"[color=#FF0000]red[/color]", "<font color=\"#FF0000\">red</font>"},
        {"[COLOR=red]x[/Color]", "<font color=\"red\">x</font>"},
        {"[font=DejaVu Sans]f[/font]", "<font face=\"DejaVu Sans\">f</font>"},
        {"[size=20]s[/SIZE]", "<font size=\"20\">s</font>"},
        {"[url=https://a.b/?x=1&y=2]link[/url]", "<a href=\"https://a.b/?x=1&y=2\">link</a>"},
        {"[color=red]a[/color] [color=blue]b[/color]", "<font color=\"red\">a</font> <font color=\"blue\">b</font>"},
        // A closing tag converts only when the text opens one of its kind, wherever it stands.
        {"plain[/color]", "plain[/color]"},
        {"[/url][url=x]y", "</a><a href=\"x\">y"},
        {"[size=3]a[/size][/color]", "<font size=\"3\">a</font>[/color]"},
        // Not tags.
        {"[b", "[b"},
        {"[]", "[]"},
        {"[bold]", "[bold]"},
        {"[/n][/html]", "[/n][/html]"},
        {"[color=]x", "[color=]x"},
        {"[[b]]", "[<b>]"},
        {"a [ b ] c", "a [ b ] c"},
        // A value ends at the first "]" and never spans a line.
        {"[color=red]]x", "<font color=\"red\">]x"},
        {"[color=re[n]d]x[/color]", "[color=re\nd]x[/color]"},
    };
    for (const Case& c : cases) EXPECT_EQ(BBCode::parse(c.in), c.out) << c.in;
}

TEST(BBCode, AValueNeverLeavesItsAttribute) {
    EXPECT_EQ(BBCode::parse("[color=red\" onclick=\"steal()]t[/color]"),
              "<font color=\"red&quot; onclick=&quot;steal()\">t</font>");
    EXPECT_EQ(BBCode::parse("[url=x\"><script>]go[/url]"), "<a href=\"x&quot;&gt;&lt;script&gt;\">go</a>");
}

TEST(BBCode, KeepsMultibyteTextIntact) {
    EXPECT_EQ(BBCode::parse("[b]سلام[/b] دنیا[n]…"), "<b>سلام</b> دنیا\n…");
}

// Texts of a few megabytes that open tags and never finish them: each search for the end
// of a tag once read the rest of the text, so these took minutes; they take one pass.
TEST(BBCode, UnfinishedTagsOverLongTextsConvertInOnePass) {
    constexpr std::size_t SIZE = 4 << 20;
    auto repeat = [](const std::string& unit, const std::string& tail = "") {
        std::string s;
        s.reserve(SIZE + tail.size());
        while (s.size() + unit.size() <= SIZE) s += unit;
        return s + tail;
    };
    struct Case {
        const char* name;
        std::string in;
    };
    const Case cases[] = {
        {"brackets", repeat("[")},
        {"bracketsAndNames", repeat("[bold")},
        {"valuesNeverClosed", repeat("[color=a")},
        {"linksNeverClosed", repeat("[URL=x ")},
        {"valuesBrokenByLines", repeat("[color=\n", "]")},
    };
    for (const Case& c : cases) {
        const std::string out = BBCode::parse(c.in);
        EXPECT_EQ(out.size(), c.in.size()) << c.name;
        EXPECT_TRUE(out == c.in) << c.name << ": nothing there is a tag";
    }
    // A tag at the very end still converts.
    EXPECT_EQ(BBCode::parse(repeat("[color=a", "[b]x[/b]")).substr(repeat("[color=a").size()), "<b>x</b>");
}

}  // namespace
}  // namespace zolkavra
