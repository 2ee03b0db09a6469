/*
 * Decodes 18-bit fields into points and checks the fixed positions of sensors and wheels. Each
 * coordinate takes six bits, x first and least significant bit first.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/3dpoint.h"

namespace {
// Starts from 18 zero bits, so each listed index falls inside the field.
MyBitString field_with(std::initializer_list<int> set_bits)
{
    MyBitString f = atoMyBitString(std::string(18, '0').c_str(), '1');
    for (int b : set_bits) f.set(b);
    return f;
}
}  // namespace

TEST(C3dpoint, DecodesEighteenBitField)
{
    // Bits 5, 6, 12 and 13 give x = 32, y = 1 and z = 1 + 2 = 3.
    struct Case {
        MyBitString field;
        C3dpoint expected;
    } cases[] = {
        {atoMyBitString(std::string(18, '1').c_str(), '1'), {63, 63, 63}},
        {field_with({}), {0, 0, 0}},
        {field_with({0}), {1, 0, 0}},
        {field_with({17}), {0, 0, 32}},
        {field_with({5, 6, 12, 13}), {32, 1, 3}},
        {atoMyBitString("1111111", '1'), {63, 1, 0}},  // a short slice: missing bits are 0
    };
    for (const Case &c : cases) {
        C3dpoint p(c.field);
        EXPECT_EQ(p, c.expected) << p.x() << "," << p.y() << "," << p.z();
    }
}

TEST(C3dpoint, BodyAnchors)
{
    EXPECT_EQ(get_sensor_pos(0), C3dpoint(5, 58, 58));
    EXPECT_EQ(get_sensor_pos(1), C3dpoint(58, 58, 58));
    EXPECT_EQ(get_sensor_pos(2), C3dpoint(20, 58, 58));
    EXPECT_EQ(get_sensor_pos(3), C3dpoint(43, 58, 58));
    EXPECT_EQ(get_wheel_pos(0), C3dpoint(5, 5, 5));
    EXPECT_EQ(get_wheel_pos(1), C3dpoint(58, 5, 5));
}

// The pattern "^$" matches only empty error output, so a message before the exit would fail the
// test.
TEST(C3dpointDeathTest, AnchorOutOfRangeExitsWithStatusOneSilently)
{
    EXPECT_EXIT(get_sensor_pos(4), testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(get_sensor_pos(-1), testing::ExitedWithCode(1), "^$");
    EXPECT_EXIT(get_wheel_pos(2), testing::ExitedWithCode(1), "^$");
}
