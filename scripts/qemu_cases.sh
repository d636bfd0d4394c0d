# Test cases that cannot run under qemu-user, for the stages that run the tests
# under it (scripts/cross.sh and scripts/processors.sh source this file).
# Cases that start a program under an address space limit (ulimit -v): the limit
# binds the emulator too, which cannot even allocate its code buffer under it; and
# one under a data limit, which qemu-user keeps for itself rather than pass on.
capped=(RankfileExecutable.LargerThanMemorySortsThroughTemporaryFiles RankfileExecutable.FullDiskWhileSpilling
    RankfileExecutable.TemporaryFilesGoneHoweverItEnds RankfileExecutable.ManyKeysNeedNoMemoryPerRecord
    RankfileExecutable.AnyAddressSpaceThatSucceedsOnceSucceedsWhenLarger
    FieldNumbers.TheLargestCostsNoMoreMemoryThanASmallOne
    '*.MemoryLimitThatOneThreadFitsGivesTheWholeOutput/*' ClosedStreams.NoFileTakesTheirPlace
    TempFiles.NoneIsLeftByASignalThatEndsTheSort Workers.NoHelperPastTheDataLimit)
# Cases that send a program every signal that ends it: qemu-user keeps some
# real-time signals for itself and cannot pass them on.
signalled=(TempFiles.NoneIsLeftByASignalThatEndsTheSort PageFolder.EverySignalThatEndsTheRunRemovesThePageInProgress)
# Both, as a GoogleTest filter that leaves them out.
qemu_filter="-$(
    IFS=':'
    echo "${capped[*]}:${signalled[*]}"
)"
