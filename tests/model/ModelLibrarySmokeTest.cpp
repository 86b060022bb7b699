#include <Eigen/Dense>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// The model library builds and links with its two dependencies alone.
TEST(ModelLibrary, LinksWithEigenAndJson)
{
    Eigen::MatrixXf m = Eigen::MatrixXf::Identity(2, 2);
    EXPECT_FLOAT_EQ(m.trace(), 2.0f);
    EXPECT_EQ(nlohmann::json::parse("{\"a\":1}")["a"], 1);
}
