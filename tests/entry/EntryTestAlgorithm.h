/*
 * Puts a test algorithm behind the entry library and lets a test choose how its creation ends.
 * GetEntryFactory supplies a factory around CreateTestAlgorithm, which follows gObserved.creation
 * to build the algorithm, return null or throw. The algorithm reports back through the same
 * object. As gObserved is shared by the whole program, its settings and counts carry over until a
 * test resets them.
 */
#pragma once
// A plain matrix chainer behind the entry library, with one control, that a
// test can make fail on the way through MP_CreateInstance.

#include <functional>
#include <new>
#include <stdexcept>

#include "chainer/MatrixChainerALG.h"
#include "entry/MPEntryFactory.h"
#include "platform/morvalib/MCPluginRedisReporter.h"

namespace EntryTest {

using namespace mvMorvaV14_0_83_84;

enum class ECreation { kNormal, kFinishCreateFails, kThrowsBadAlloc, kThrowsRuntimeError, kThrowsInt, kNull };

struct Observed {
    ECreation creation = ECreation::kNormal;
    MTResContainerType* resources = nullptr;  // as the factory saw them
    int constructed = 0;
    int destroyed = 0;
    bool reporterHeldAlgorithmAtDestruction = false;
    std::function<int32_t(MorvaAPI3MethodTable&)> addFunctions;
};

inline Observed gObserved;

constexpr int32_t kFinishCreateCode = -77;

class TestChainerAlg : public MatrixChainerALG {
public:
    TestChainerAlg(const MorvaComponentInfo& info, MTResContainerType* resources) : MatrixChainerALG(info, resources)
    {
        sCONTROL_PARAM param;
        param.m_name = "Ambience Trim Of The Left Surround Pair";
        param.m_units = "decibels of trim";
        param.SetScaleLin(-24.0, 24.0);
        AddParam(param);
        ++gObserved.constructed;
    }
    ~TestChainerAlg() override
    {
        ++gObserved.destroyed;
        // Runs before the base destructor, so it sees the state at the start of teardown. If
        // BuildSlotLayout never ran, m_reporter is null and the result is false.
        gObserved.reporterHeldAlgorithmAtDestruction = m_reporter != nullptr && m_reporter->get_alg() != nullptr;
    }
    int32_t AddPluginSpecificAPI3Functions(MorvaAPI3MethodTable& table) override
    {
        // Calling an empty std::function throws, so an unset hook counts as success.
        return gObserved.addFunctions ? gObserved.addFunctions(table) : 0;
    }

protected:
    int32_t BuildSlotLayout() override
    {
        m_reporter = GetReporter();
        return gObserved.creation == ECreation::kFinishCreateFails ? kFinishCreateCode : 0;
    }

private:
    MCPluginRedisReporter* m_reporter = nullptr;
};

inline cALGORITHM* CreateTestAlgorithm(const MorvaComponentInfo& info, MTResContainerType*& resources)
{
    gObserved.resources = resources;
    switch (gObserved.creation) {
    case ECreation::kThrowsBadAlloc: throw std::bad_alloc();
    case ECreation::kThrowsRuntimeError: throw std::runtime_error("no algorithm today");
    case ECreation::kThrowsInt: throw 42;
    case ECreation::kNull: return nullptr;
    // Also taken for kFinishCreateFails: the object is built normally and the failure comes later,
    // as -77 from BuildSlotLayout.
    default: return new TestChainerAlg(info, resources);
    }
}

}  // namespace EntryTest

const MPEntryFactory& GetEntryFactory() noexcept
{
    static const MPEntryFactory factory{&EntryTest::CreateTestAlgorithm};
    return factory;
}
