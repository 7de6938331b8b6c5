// The algorithm's port records. Main thread.

#include "platform/morvalib/cALGORITHM.h"

namespace mvMorvaV14_0_83_84 {

MCIOPortRecord* cALGORITHM::GetPointerToInputs() noexcept
{
    return m_input_ports.empty() ? nullptr : m_input_ports.data();
}

MCIOPortRecord* cALGORITHM::GetPointerToOutputs() noexcept
{
    return m_output_ports.empty() ? nullptr : m_output_ports.data();
}

}  // namespace mvMorvaV14_0_83_84
