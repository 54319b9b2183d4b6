# Read by ctest after the server cases are discovered. The full-size load case has a bound of its
# own, far below the suite's; it and the slow-client case measure latency, so they run alone.
foreach(backend Sqlite Postgres)
    set_tests_properties("Store/Load.SixtyFourConnectionsTenThousandRequests/${backend}"
                         PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE)
endforeach()
set_tests_properties("SlowClients.TwoHundredTricklingConnectionsLeaveOrdinaryRequestsFast"
                     PROPERTIES RUN_SERIAL TRUE)
