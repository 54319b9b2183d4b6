# Read by ctest after the app cases are discovered. The pacing case times real frames, so it runs
# alone.
set_tests_properties("FramePacing.AHeadlessRunOnRealTimeStepsSixtyFramesASecond"
                     PROPERTIES RUN_SERIAL TRUE)
