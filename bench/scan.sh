# The forms of the text searches: the programs built with one form forced (the
# CMake option KESTO_SCAN), each beside the same program with the form this
# processor chooses ("auto"), on one processor so that threads hide nothing. The
# scalar form is what arm64 and s390x run; sse2 what x86-64 runs without AVX-512.
gen_table "$DATA/table10.txt" "$LINES" 10
for form in scalar sse2; do
    bench_build_scan "$form" coldeal rowhound gridleaf || bench_fail "build with KESTO_SCAN=$form"
done
for form in scalar sse2; do
    row "coldeal 7 3 1 3, $form scan (one processor)" \
        "taskset -c 0 $(exe_scan "$form" coldeal) 7 3 1 3 < $DATA/table10.txt" \
        auto "taskset -c 0 $(exe coldeal) 7 3 1 3 < $DATA/table10.txt"
    row "rowhound /P 5 'beta*', $form scan (one processor)" \
        "taskset -c 0 $(exe_scan "$form" rowhound) /P 5 'beta*' < $DATA/table10.txt" \
        auto "taskset -c 0 $(exe rowhound) /P 5 'beta*' < $DATA/table10.txt"
    row "gridleaf /R1000, $form scan (one processor)" \
        "taskset -c 0 $(exe_scan "$form" gridleaf) /R1000 < $DATA/table10.txt" \
        auto "taskset -c 0 $(exe gridleaf) /R1000 < $DATA/table10.txt"
done
