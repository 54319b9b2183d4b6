#pragma once

#include "platform/ar_platform.h"
#include "platform/vision/vision_types.h"

namespace korvel {

// From the marker pose OpenCV's solvers give to the camera pose the engine uses, and back.
//
// OpenCV's frames are right-handed: the camera looks down +z with y down the picture; the
// marker frame has x along the picture's rows, y down its columns, z into the picture, origin at
// its centre, in metres. The engine is left-handed with y up; the marker lies at the world
// origin in the XZ plane facing +y, `kTargetWorldWidth` units wide, its left edge towards +x and
// its top edge towards -z. Hence, with s = kTargetWorldWidth / marker width in metres:
//   marker point (X, Y, Z) -> world (-s X, -s Z, s Y)                    (matrix M, det -1)
//   engine camera axis (x, y, z) -> OpenCV camera axis (x, -y, z)         (matrix D, det -1)
// The camera sits at s M (-R^T t) and turns by M R^T D, a proper rotation since both
// reflections cancel.
Pose cameraPoseInWorld(const MarkerPose& marker, double markerWidthMetres);
MarkerPose markerPoseFromCamera(const Pose& camera, double markerWidthMetres);

// Angle in degrees between two rotations and distance between two positions, in world units.
double rotationErrorDegrees(const Pose& a, const Pose& b);
double positionError(const Pose& a, const Pose& b);

}  // namespace korvel
