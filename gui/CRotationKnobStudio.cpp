// The product's film-strip knob: reading and writing its image
// sequences, building its images, and drawing the step it shows.

#include "gui/CRotationKnobStudio.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/CXMLElement.h"
#include "framework/MCGraphDataBase.h"
#include "framework/MCGraphicStreamBinaryWriter.h"
#include "platform/morvalib/cALGORITHM.h"

using namespace mvMorvaV14_0_83_84;

namespace {

// Null, empty and non-numeric text give 0. Parsing stops at the first character that is no digit,
// so "12px" reads as 12, and a number outside the 64-bit range gives 0 instead of the limit
// strtoll returns.
int64_t ParseInteger(const char* text)
{
    if (text == nullptr || *text == '\0')
        return 0;
    // strtoll sets errno only on failure, so a stale ERANGE from an earlier call would turn a good
    // number into 0.
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    return errno == ERANGE ? 0 : v;
}

// These overload pairs hide the difference between a pugixml node and a CXMLElement. BuildImages
// calls FirstId and ReadInto with either kind, so a further element type would need its own
// version of both.
bool HasAttribute(const pugi::xml_node* node, const char* name) { return node->attribute(name); }
bool HasAttribute(const XML::CXMLElement* element, const char* name) { return element->HasAttribute(name); }
const char* Attribute(const pugi::xml_node* node, const char* name) { return node->attribute(name).value(); }
const char* Attribute(const XML::CXMLElement* element, const char* name) { return element->GetAttribute(name); }
uint16_t FirstId(const pugi::xml_node* node)
{
    MCBaseImage image;
    image.ReadFromXML(*node);
    return image.GetResID();
}
uint16_t FirstId(const XML::CXMLElement* element)
{
    MCBaseImage image;
    image.ReadFromXML(element);
    return image.GetResID();
}

// A null element leaves the image as it was built. The caller still appends it, which keeps list
// positions and step numbers in line.
void ReadInto(MCBaseImage& image, const pugi::xml_node* node)
{
    if (node != nullptr)
        image.ReadFromXML(*node);
}
void ReadInto(MCBaseImage& image, const XML::CXMLElement* element)
{
    if (element != nullptr)
        image.ReadFromXML(element);
}

}  // namespace

CRotationKnobStudio::CRotationKnobStudio(CStandardGUI_X* gui) : CRotationKnob(gui) {}

CRotationKnobStudio::CRotationKnobStudio(const CRotationKnobStudio& other)
    : CRotationKnob(other), m_steps{other.m_steps[0], other.m_steps[1]}, m_target_step(other.m_target_step)
{}

CRotationKnobStudio::~CRotationKnobStudio() = default;

// Negative input becomes 0, since casting -3 to uint64_t would ask for an enormous strip. Both
// sequences share one target: a sequence that names none keeps the value already held, and if both
// name one the later read wins.
void CRotationKnobStudio::TakeSequence(size_t sequence, const SequenceRead& read)
{
    m_steps[sequence] = read.steps > 0 ? static_cast<uint64_t>(read.steps) : 0;
    if (read.hasTarget)
        m_target_step = read.target > 0 ? static_cast<uint64_t>(read.target) : 0;
}

// Each list is one flat run: the first sequence takes indexes 0 to N0 - 1 and the second starts at
// N0. Numbering, drawing and writing rely on that layout. The images of a sequence all get the id
// of its element here; FinishCreateSelf counts the ids up afterwards.
template <typename Element>
void CRotationKnobStudio::BuildImages(const Element* sequences[2], const Element* alphas[2])
{
    m_step_images.Clear();
    m_alpha_images.Clear();
    for (size_t s = 0; s < 2; ++s) {
        // A sequence's ids run from its first id on; a count that would run
        // past the last id (or a first id of none) is cut there, before any
        // image is made.
        const uint16_t first = sequences[s] != nullptr ? FirstId(sequences[s]) : MCBaseImage::kNoImage;
        // With a first id of 65530 the room is 65535 - 65530 = 5, so a count of 8 is cut to 5 and
        // the ids end at 65534. A missing sequence counts as id 65535 and gets no room.
        const uint64_t room = MCBaseImage::kNoImage - first;
        if (m_steps[s] > room)
            m_steps[s] = room;
    }
    // Set after the cut, so it matches the images really made, and without the second sequence,
    // which only replaces steps and adds no positions.
    m_step_count = m_steps[0];
    for (size_t s = 0; s < 2; ++s) {
        for (uint64_t k = 0; k < m_steps[s]; ++k) {
            auto image = std::make_unique<MCBaseImage>();
            ReadInto(*image, sequences[s]);
            m_step_images.Append(std::move(image));
        }
        // One alpha image is added per step even where no alpha element was kept, so an alpha
        // image has the same index as its step image.
        if ((m_image_flags & kHasAlphaImages) != 0) {
            for (uint64_t k = 0; k < m_steps[s]; ++k) {
                auto image = std::make_unique<MCBaseImage>();
                ReadInto(*image, alphas[s]);
                m_alpha_images.Append(std::move(image));
            }
        }
    }
}

// Gathers the sequence elements first and builds the images once the children have been seen,
// because the counts and the alpha flag must be final by then. An "Image" without a "Type" is the
// next sequence.
int32_t CRotationKnobStudio::ReadFromXMLWithAlgSelf(const pugi::xml_node& node)
{
    m_image_flags |= kImagesFromSequences;
    pugi::xml_node sequenceNodes[2];
    pugi::xml_node alphaNodes[2];
    size_t read = 0;
    for (const pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "Image") != 0) {
            ReadOtherChild();
            continue;
        }
        const pugi::xml_attribute type = child.attribute("Type");
        if (!type) {
            if (read >= 2)
                continue;
            SequenceRead r;
            r.steps = ParseInteger(child.attribute("SequenceSteps").value());
            r.hasTarget = HasAttribute(&child, "TargetStep");
            r.target = ParseInteger(Attribute(&child, "TargetStep"));
            TakeSequence(read, r);
            // A sequence of 0 steps still uses up its place, so the next one is stored as the
            // second, but its element is not kept and it gets no images.
            if (m_steps[read] != 0)
                sequenceNodes[read] = child;
            ++read;
        } else if (std::strcmp(type.value(), "Alpha") == 0) {
            if (read < 2)
                alphaNodes[read] = child;
            m_image_flags |= kHasAlphaImages;
        }
    }
    const pugi::xml_node* sequences[2] = {sequenceNodes[0] ? &sequenceNodes[0] : nullptr,
                                          sequenceNodes[1] ? &sequenceNodes[1] : nullptr};
    const pugi::xml_node* alphas[2] = {alphaNodes[0] ? &alphaNodes[0] : nullptr,
                                       alphaNodes[1] ? &alphaNodes[1] : nullptr};
    // TakeSequence touches only the sequences it is given, so a count left from an earlier read
    // must be cleared here when the node no longer has that sequence.
    for (size_t s = 0; s < 2; ++s)
        if (sequences[s] == nullptr)
            m_steps[s] = 0;
    BuildImages(sequences, alphas);
    return 0;
}

int32_t CRotationKnobStudio::ReadFromXMLWithAlgSelf(const XML::CXMLElement* element)
{
    m_image_flags |= kImagesFromSequences;
    const XML::CXMLElement* sequences[2] = {nullptr, nullptr};
    const XML::CXMLElement* alphas[2] = {nullptr, nullptr};
    size_t read = 0;
    // A null element ends like one without children: both counts fall to 0 and BuildImages empties
    // the lists.
    if (element != nullptr) {
        for (const auto& child : element->Children()) {
            const XML::CXMLElement* c = child.get();
            if (!c->IsName("Image")) {
                ReadOtherChild();
                continue;
            }
            if (!c->HasAttribute("Type")) {
                if (read >= 2)
                    continue;
                SequenceRead r;
                r.steps = ParseInteger(c->GetAttribute("SequenceSteps"));
                r.hasTarget = HasAttribute(c, "TargetStep");
                r.target = ParseInteger(Attribute(c, "TargetStep"));
                TakeSequence(read, r);
                if (m_steps[read] != 0)
                    sequences[read] = c;
                ++read;
            } else if (std::strcmp(c->GetAttribute("Type"), "Alpha") == 0) {
                if (read < 2)
                    alphas[read] = c;
                m_image_flags |= kHasAlphaImages;
            }
        }
    }
    for (size_t s = 0; s < 2; ++s)
        if (sequences[s] == nullptr)
            m_steps[s] = 0;
    BuildImages(sequences, alphas);
    return 0;
}

// Turns the equal ids of a sequence into a run: a first id of 200 with three steps becomes 200,
// 201, 202. The first image keeps its id, so running this again gives the same ids.
int32_t CRotationKnobStudio::FinishCreateSelf()
{
    auto number = [this](MCBaseImageVector& images) {
        for (size_t s = 0; s < 2; ++s) {
            const size_t start = s * m_steps[0];
            const MCBaseImage* first = images.GetByIndex(start);
            if (first == nullptr)
                continue;
            const uint16_t id = first->GetResID();
            for (uint64_t k = 0; k < m_steps[s]; ++k)
                if (MCBaseImage* image = images.GetByIndex(start + k))
                    image->SetResID(static_cast<uint16_t>(id + k));
        }
    };
    if ((m_image_flags & kImagesFromSequences) != 0)
        number(m_step_images);
    if ((m_image_flags & kHasAlphaImages) != 0)
        number(m_alpha_images);
    m_current_step = 0;
    m_alternate_flag = 0;
    return 0;
}

// Picks the index of the image to draw from the registered value and a two-byte mark in the
// control's graph data. The value is scaled by 0.001, so 1000 reaches the last step: with N0 =
// 101, a value of 250 gives 100 * 250 * 0.001 = step 25.
void CRotationKnobStudio::UpdatePointerSelf()
{
    // Cleared first, so a missing algorithm, a negative control id or too little graph data all
    // fall back to the first sequence.
    m_alternate_flag = 0;
    const MCParamRegistrationData registration = GetRegistrationData();
    if (cALGORITHM* algorithm = registration.GetAlgorithm(); algorithm != nullptr && registration.GetControlID() >= 0) {
        MCGraphDataBase* graph = algorithm->GetParamGraphData(static_cast<size_t>(registration.GetControlID()));
        if (graph != nullptr && graph->GetDataSizeInBytes() >= sizeof(uint16_t) && graph->GetData() != nullptr)
            std::memcpy(&m_alternate_flag, graph->GetData(), sizeof(uint16_t));
    }
    const uint64_t n0 = m_steps[0];
    if (n0 == 0) {
        // No first sequence: no step to pick (and N0 - 1 must not wrap).
        m_current_step = 0;
        return;
    }
    double value = registration.GetValue();
    if (!(value > 0.0))
        value = 0.0;  // NaN and negative values show the first step
    const double last = static_cast<double>(n0 - 1);
    const double rounded = std::round(last * value * 0.001);
    // The comparison is made on doubles before the cast, because converting a double too large for
    // uint64_t is undefined. Values above 1000 therefore stop at the last step.
    const uint64_t step = rounded >= last ? n0 - 1 : static_cast<uint64_t>(rounded);
    m_current_step = step;
    // With N0 = 100, a target of 60 and N1 = 20, step 65 becomes index 100 + 5 = 105, while steps
    // below 60 or from 80 on keep their first-sequence image. Testing step >= target first keeps
    // the unsigned subtraction from wrapping.
    if (m_alternate_flag != 0 && step >= m_target_step && step - m_target_step < m_steps[1])
        m_current_step = n0 + (step - m_target_step);
}

int CRotationKnobStudio::GetDrawInstructions(mvGS::MCGraphicStreamBinaryWriter& writer)
{
    mvGS::MCStGSFrameStructWriter frame(writer, fDrawableRect);
    const bool selectionAbove = (m_flag_word & kSelectionAboveImage) != 0;
    if (!selectionAbove)
        GetDrawInstructionsSelectionBitmap(writer);
    // Without a first sequence, index 0 would be the first image of the second one, so nothing is
    // picked then. A null image leaves just the selection bitmap, which is drawn before or after
    // the image depending on the flag word.
    const MCBaseImage* image = m_steps[0] != 0 && m_current_step < m_steps[0] + m_steps[1]
                                   ? m_step_images.GetByIndex(m_current_step)
                                   : nullptr;
    if (image != nullptr)
        writer.DrawPNG(image->GetResID(), 0);
    if (selectionAbove)
        GetDrawInstructionsSelectionBitmap(writer);
    return writer.GetResult();
}

// Only the first image of a sequence is written, together with the count, since reading rebuilds
// the rest from these two. Empty sequences are left out, and the base class adds its own part
// last.
int32_t CRotationKnobStudio::WriteToXMLWithAlgSelf(pugi::xml_node node)
{
    if (!node)
        return 0;
    for (size_t s = 0; s < 2; ++s) {
        if (m_steps[s] == 0)
            continue;
        const size_t first = s * m_steps[0];
        const MCBaseImage* image = m_step_images.GetByIndex(first);
        pugi::xml_node e = WriteImageToXML(node, nullptr, image != nullptr ? image->GetResID() : MCBaseImage::kNoImage);
        if ((m_image_flags & kImagesFromSequences) != 0) {
            e.append_attribute("SequenceSteps") = static_cast<unsigned long long>(m_steps[s]);
            if (s == 1)
                e.append_attribute("TargetStep") = static_cast<unsigned long long>(m_target_step);
        }
        if ((m_image_flags & kHasAlphaImages) != 0) {
            const MCBaseImage* alpha = m_alpha_images.GetByIndex(first);
            pugi::xml_node a =
                WriteImageToXML(node, "Alpha", alpha != nullptr ? alpha->GetResID() : MCBaseImage::kNoImage);
            a.append_attribute("SequenceSteps") = 1;
        }
    }
    return CRotationKnob::WriteToXMLWithAlgSelf(node);
}

int32_t CRotationKnobStudio::WriteToXMLWithAlgSelf(XML::CXMLElement* element)
{
    if (element == nullptr)
        return 0;
    for (size_t s = 0; s < 2; ++s) {
        if (m_steps[s] == 0)
            continue;
        const size_t first = s * m_steps[0];
        const MCBaseImage* image = m_step_images.GetByIndex(first);
        XML::CXMLElement* e =
            WriteImageToXML(element, nullptr, image != nullptr ? image->GetResID() : MCBaseImage::kNoImage);
        if (e != nullptr && (m_image_flags & kImagesFromSequences) != 0) {
            e->SetAttribute("SequenceSteps", m_steps[s]);
            if (s == 1)
                e->SetAttribute("TargetStep", m_target_step);
        }
        if ((m_image_flags & kHasAlphaImages) != 0) {
            const MCBaseImage* alpha = m_alpha_images.GetByIndex(first);
            if (XML::CXMLElement* a =
                    WriteImageToXML(element, "Alpha", alpha != nullptr ? alpha->GetResID() : MCBaseImage::kNoImage))
                a->SetAttribute("SequenceSteps", m_steps[0]);
        }
    }
    return CRotationKnob::WriteToXMLWithAlgSelf(element);
}
