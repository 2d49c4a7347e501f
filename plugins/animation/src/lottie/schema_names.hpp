#pragma once
// The schema's records by their own names in the reader and the converter. The two that share
// a name with the model (ShapeGroup, GradientColors) are always written schema::.
#include <varkel_plugin_animation/lottie/schema.hpp>

namespace varkel_plugin_animation::lottie {

using schema::AnimatedProperty;
using schema::DashItem;
using schema::LottieAnimation;
using schema::LottieAsset;
using schema::LottieLayer;
using schema::LottieShape;
using schema::LottieTransform;
using schema::ShapeEllipse;
using schema::ShapeFill;
using schema::ShapeGradientFill;
using schema::ShapeGradientStroke;
using schema::ShapeMerge;
using schema::ShapePath;
using schema::ShapePolystar;
using schema::ShapeRect;
using schema::ShapeRepeater;
using schema::ShapeRoundCorners;
using schema::ShapeStroke;
using schema::ShapeTransform;
using schema::ShapeTrim;
using schema::Unknown;

}  // namespace varkel_plugin_animation::lottie
