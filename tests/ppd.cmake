# ppd_test seals hand-made compiled PPDs with their checksum (xxHash, as
# the platform does), to show that the checks behind the checksum hold.
target_link_libraries(ppd_test PRIVATE PkgConfig::XXHASH)
