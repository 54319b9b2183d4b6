# Read by ctest after the server cases are discovered: the full-size load case has a bound of its
# own, far below the suite's.
set_tests_properties("Load.SixtyFourConnectionsTenThousandRequests" PROPERTIES TIMEOUT 120)
