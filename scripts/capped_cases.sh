# The test cases that start a program under an address space limit (ulimit -v).
# Under qemu-user the limit binds the emulator too, which cannot even allocate its
# code buffer under it: the stages that run the tests under qemu leave them out.
# Sourced by scripts/cross.sh and scripts/processors.sh.
capped=(RankfileExecutable.LargerThanMemorySortsThroughTemporaryFiles RankfileExecutable.FullDiskWhileSpilling
    RankfileExecutable.TemporaryFilesGoneHoweverItEnds RankfileExecutable.ManyKeysNeedNoMemoryPerRecord
    RankfileExecutable.AnyAddressSpaceThatSucceedsOnceSucceedsWhenLarger
    FieldNumbers.TheLargestCostsNoMoreMemoryThanASmallOne
    '*.MemoryLimitThatOneThreadFitsGivesTheWholeOutput/*' ClosedStreams.NoFileTakesTheirPlace)
