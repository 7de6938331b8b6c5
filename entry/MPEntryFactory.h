#pragma once
// What a module that links the entry supplies: the factory of its algorithm.
// The algorithm's CreateGUI makes the module's GUIs.

#include "platform/morvalib/MorvaComponentInfo.h"

namespace mvMorvaV14_0_83_84 {
class cALGORITHM;
struct MTResContainerType;
}  // namespace mvMorvaV14_0_83_84

struct MPEntryFactory {
    // Builds the instance's algorithm from its component info and its attached
    // algorithm resources; never null (throws when it cannot).
    mvMorvaV14_0_83_84::cALGORITHM* (*m_create_algorithm)(const mvMorvaV14_0_83_84::MorvaComponentInfo& info,
                                                          mvMorvaV14_0_83_84::MTResContainerType*& resources);
};

// Defined once by each module (the product, a test module).
const MPEntryFactory& GetEntryFactory() noexcept;
