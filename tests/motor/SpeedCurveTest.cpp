#include "motor/SpeedCurve.h"

#include <gtest/gtest.h>

#include <QString>

// 1000 ticks of 37.5 MHz / 128 last 3.413 ms: 2929.69 rpm with one pole pair, half with two.
TEST(SpeedCurve, StepTimesBecomeTheSummedTimeAndTheSpeed)
{
    const uint16_t steps[] = {1000, 0, 1000};
    CurvePoints points{{0, 0}};
    SpeedCurve::AppendStepTimes(points, steps, std::size(steps), 37500000, 2);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_NEAR(points[1].x, 0.0034133, 1e-6);
    EXPECT_NEAR(points[1].y, 1464.84, 0.01);
    // A step of no time is no speed, never a division by zero.
    EXPECT_EQ(points[2].x, points[1].x);
    EXPECT_EQ(points[2].y, 0.0f);
    EXPECT_NEAR(points[3].x, 0.0068267, 1e-6);

    CurvePoints noPoles;
    SpeedCurve::AppendStepTimes(noPoles, steps, 1, 37500000, 0);
    EXPECT_EQ(noPoles.at(0).y, 0.0f);
}

TEST(SpeedCurve, CsvHasTwoColumnsPerCurveAndEmptyCellsBelowAShorterOne)
{
    const CurvePoints table{{0, 0}, {0.5f, 100.25f}};
    const CurvePoints run{{0, 0}};
    const CurvePoints* curves[] = {&table, &run};
    EXPECT_EQ(SpeedCurve::Csv(curves), QByteArray("table time (s),table speed (rpm),run 1 time (s),run 1 speed (rpm)\n"
                                                  "0,0,0,0\n"
                                                  "0.5,100.25,,\n"));
}
