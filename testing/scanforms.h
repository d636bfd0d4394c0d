// Every form of the text searches this processor can run.
#pragma once

#include <string>
#include <vector>

#include "tabscan.h"

// Every form of ScanForms this processor runs, an entry it cannot run taken from
// the plainer form before it (so "avx512" without VBMI2 finds TABs as "sse2").
inline std::vector<ScanForm> RunnableScanForms() {
    std::vector<ScanForm> runnable;
    for (const ScanForm& form : ScanForms()) {
        ScanForm whole = form;
        if (!runnable.empty()) {
            const ScanForm& plainer = runnable.back();
            if (!whole.pTabs) whole.pTabs = plainer.pTabs;
            if (!whole.pLineEnd) whole.pLineEnd = plainer.pLineEnd;
            if (!whole.pSpecial) whole.pSpecial = plainer.pSpecial;
            if (!whole.pEscape) whole.pEscape = plainer.pEscape;
        }
        if (whole.pTabs && whole.pLineEnd && whole.pSpecial && whole.pEscape) runnable.push_back(whole);
    }
    return runnable;
}
