#include "platform/cp874.h"

#include <gtest/gtest.h>

using namespace bp;

TEST(Cp874, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const QString u = fromCp874(all);
    ASSERT_EQ(u.size(), 256);
    EXPECT_EQ(toCp874(u), all);
    // Distinct bytes give distinct characters.
    for (int i = 0; i < 256; ++i)
        for (int j = i + 1; j < 256; ++j)
            ASSERT_NE(u[i], u[j]) << i << " " << j;
}

TEST(Cp874, ThaiTextMapsToItsCodePoints) {
    // "ก" is 0xA1, "๙" is 0xF9, the euro sign 0x80, the ellipsis 0x85.
    EXPECT_EQ(cp874("ก๙€…"), std::string("\xA1\xF9\x80\x85"));
    EXPECT_EQ(fromCp874("\xCA\xD9\xB5\xC3"), QStringLiteral("สูตร"));
    EXPECT_EQ(cp874("abc"), "abc");
    EXPECT_EQ(toCp874(u"中"), "?");
}
