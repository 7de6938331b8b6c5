#pragma once
// Four neighbour links of a selectable item (keyboard navigation between GUI
// controls). The links are not owned.

namespace mvMorvaV14_0_83_84 {

template <typename T>
class MCNeighborable {
public:
    enum EDirection { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

    MCNeighborable() = default;
    MCNeighborable(const MCNeighborable&) = default;
    MCNeighborable& operator=(const MCNeighborable&) = default;
    virtual ~MCNeighborable() = default;

    // Sets all four links to null.
    virtual void ClearNeighbors()
    {
        for (T& n : fNeighbors)
            n = nullptr;
    }

    T GetNeighbor(EDirection d) const { return fNeighbors[d]; }
    void SetNeighbor(EDirection d, T neighbor) { fNeighbors[d] = neighbor; }

protected:
    T fNeighbors[4] = {};
};

}  // namespace mvMorvaV14_0_83_84
