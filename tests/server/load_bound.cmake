# Read by ctest after the server cases are discovered. The full-size load case has a bound of its
# own, far below the suite's; it and the slow-client case measure latency, so they run alone.
set_tests_properties("Load.SixtyFourConnectionsTenThousandRequests" PROPERTIES TIMEOUT 120
                     RUN_SERIAL TRUE)
set_tests_properties("SlowClients.TwoHundredTricklingConnectionsLeaveOrdinaryRequestsFast"
                     PROPERTIES RUN_SERIAL TRUE)
