#include "cam/generation3d/cavityentrymaterial.h"

#include <algorithm>

#include "services/machined_stock.h"

namespace cam {

namespace {

// How closely the height of the material is told.
constexpr double kStep = 0.02;

// The check's cutter of the operation; a shape it cannot sweep cuts nothing.
vortak::model::Tool checkedCutter(const Tool& tool)
{
    vortak::model::Tool cutter;
    cutter.diameter = tool.diameter;
    cutter.type = vortak::simulation::kOtherCutterType;
    if (!tool.cuttingProfile.isEmpty())
        return cutter;
    switch (tool.type) {
    case ToolType::EndMill:
        cutter.type = 0;
        break;
    case ToolType::BallMill:
        cutter.type = 1;
        break;
    case ToolType::BullNoseMill:
        if (const auto* bull = dynamic_cast<const BullNoseMill*>(&tool)) {
            cutter.type = 2;
            cutter.cornerRadius = bull->cornerRadius;
        }
        break;
    default:
        break;
    }
    return cutter;
}

vortak::toolpath::Move checkedMove(const ToolpathMove& m)
{
    vortak::toolpath::Move move;
    if (m.rapid) {
        move.type = 0;
    } else if (m.isArc) {
        move.type = m.isCW ? 2 : 3;
        move.center = {m.center.x, m.center.y, m.center.z};
    } else {
        move.type = 1;
    }
    move.position = {m.position.x, m.position.y, m.position.z};
    return move;
}

vortak::toolpath::Toolpath checkedPath(const std::vector<ToolpathMove>& moves, const vortak::model::Tool& cutter)
{
    vortak::toolpath::Toolpath path;
    path.tool = cutter;
    path.moves.reserve(moves.size());
    for (const ToolpathMove& m : moves)
        path.moves.push_back(checkedMove(m));
    return path;
}

} // namespace

CavityEntryMaterial::CavityEntryMaterial(double xmin, double ymin, double xmax, double ymax, double top,
                                         const Tool& tool, const IPWEngine* input)
    : m_top(top)
    , m_cutter(checkedCutter(tool))
{
    if (input) {
        for (const IPWEngine::ReplayedPath& replayed : input->replayedPaths()) {
            vortak::model::Tool flat;
            flat.diameter = replayed.cutterDiameter;
            m_program.push_back(checkedPath(replayed.moves, flat));
        }
    }
    m_program.push_back(checkedPath({}, m_cutter));
    vortak::model::Stock block;
    block.origin = {xmin, ymin, top};
    block.sizeX = xmax - xmin;
    block.sizeY = ymax - ymin;
    m_material = std::make_unique<vortak::simulation::MachinedStock>(block, m_program);
}

CavityEntryMaterial::~CavityEntryMaterial() = default;

bool CavityEntryMaterial::meets(const Pt2& a, const Pt2& b, double widen, double h, bool disc)
{
    // The cutter widened by a flat ring: a ball becomes a bull nose of its
    // radius, which holds everything a ball turning on the helix touches.
    vortak::model::Tool sweeper = m_cutter;
    const double radius = 0.5 * m_cutter.diameter + widen;
    sweeper.diameter = 2.0 * radius;
    if (disc || (sweeper.type != 1 && sweeper.type != 2)) {
        sweeper.type = 0;
    } else if (sweeper.type == 1 && widen > 0.0) {
        sweeper.type = 2;
        sweeper.cornerRadius = 0.5 * m_cutter.diameter;
    }
    // Cut material is a height field: a cutter meets what stands above h at
    // a just as the plunge from over the block down to h does.
    const bool plunge = a.dist(b) < 1e-9;
    const vortak::core::Vec3 from{a.x, a.y, plunge ? m_top + 1.0 : h};
    const vortak::core::Vec3 to{b.x, b.y, h};
    const std::size_t own = m_program.size() - 1;
    return m_material->rapidMeetsMaterial(from, to, sweeper, radius, own, m_program[own].moves.size());
}

bool CavityEntryMaterial::meetsAbove(const std::vector<ToolpathMove>& moves, const Pt2& a, const Pt2& b,
                                     double widen, double h, bool disc)
{
    std::vector<vortak::toolpath::Move>& own = m_program.back().moves;
    for (std::size_t i = own.size(); i < moves.size(); ++i)
        own.push_back(checkedMove(moves[i]));
    return meets(a, b, widen, h, disc);
}

double CavityEntryMaterial::topUnder(const std::vector<ToolpathMove>& moves, const Pt2& a, const Pt2& b,
                                     double widen, double low, double high, bool disc)
{
    if (!meetsAbove(moves, a, b, widen, low, disc))
        return kNone;
    if (high <= low || meets(a, b, widen, high, disc))
        return std::max(low, high);
    double below = low, above = high; // meets at `below`, not at `above`
    while (above - below > kStep) {
        const double mid = 0.5 * (below + above);
        (meets(a, b, widen, mid, disc) ? below : above) = mid;
    }
    return above;
}

} // namespace cam
