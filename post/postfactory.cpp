/*
 * Picks the post class for a controller dialect, converts dialects to and from display text, and
 * runs a whole posting job in one call. PostProcessor keeps only its settings between calls;
 * generate() hands them to the factory, which builds the post that writes the file. Fanuc is the
 * fallback in both directions, for an unknown enum value and for text without a marker.
 */
#include "post/postfactory.h"

#include "post/fanucdialect.h"
#include "post/grbldialect.h"
#include "post/haasdialect.h"
#include "post/heidenhaindialect.h"
#include "post/siemensdialect.h"

namespace cam {

std::unique_ptr<PostProcessorBase> PostProcessorFactory::create(MachineDialect dialect, const PostConfig& config)
{
    switch (dialect) {
    case MachineDialect::Haas: return std::make_unique<HaasPostProcessor>(config);
    case MachineDialect::Siemens: return std::make_unique<SiemensPostProcessor>(config);
    case MachineDialect::Heidenhain: return std::make_unique<HeidenhainPostProcessor>(config);
    case MachineDialect::Grbl: return std::make_unique<GrblPostProcessor>(config);
    case MachineDialect::Fanuc:
    default:
        return std::make_unique<FanucPostProcessor>(config);
    }
}

// Each name holds a marker that stringToDialect() finds, or none for Fanuc, so the text reads back
// as the same dialect: "GRBL / LinuxCNC / Router" matches "Grbl" with case ignored. Keep that when
// rewording a name.
QString PostProcessorFactory::dialectToString(MachineDialect dialect)
{
    switch (dialect) {
    case MachineDialect::Haas: return QStringLiteral("Haas CNC");
    case MachineDialect::Siemens: return QStringLiteral("Siemens Sinumerik 840D");
    case MachineDialect::Heidenhain: return QStringLiteral("Heidenhain (ISO)");
    case MachineDialect::Grbl: return QStringLiteral("GRBL / LinuxCNC / Router");
    case MachineDialect::Fanuc:
    default: return QStringLiteral("Fanuc (ISO Standard)");
    }
}

MachineDialect PostProcessorFactory::stringToDialect(const QString& text)
{
    // First match wins, in this order.
    static const struct {
        const char* marker;
        MachineDialect dialect;
    } markers[] = {
        {"Haas", MachineDialect::Haas},
        {"Siemens", MachineDialect::Siemens},
        {"Heidenhain", MachineDialect::Heidenhain},
        {"Grbl", MachineDialect::Grbl},
        {"LinuxCNC", MachineDialect::Grbl},
    };
    for (const auto& m : markers) {
        if (text.contains(QLatin1String(m.marker), Qt::CaseInsensitive))
            return m.dialect;
    }
    return MachineDialect::Fanuc;
}

QList<MachineDialect> PostProcessorFactory::getAvailableDialects()
{
    return {MachineDialect::Fanuc, MachineDialect::Haas, MachineDialect::Siemens, MachineDialect::Heidenhain,
            MachineDialect::Grbl};
}

PostProcessor::PostProcessor() = default;

PostProcessor::PostProcessor(MachineDialect dialect)
{
    settings.dialect = dialect;
}

PostProcessor::PostProcessor(const PostConfig& config)
    : settings(config)
{
}

void PostProcessor::setDialect(MachineDialect dialect)
{
    settings.dialect = dialect;
}

// Replaces all settings, the dialect included, so a setDialect() made earlier is lost; call it
// after this one.
void PostProcessor::setConfig(const PostConfig& config)
{
    settings = config;
}

bool PostProcessor::generate(const std::vector<std::shared_ptr<Operation>>& operations, const QString& path)
{
    // settings.dialect alone chooses the class; create() does not look at the dialect inside the
    // config.
    const std::unique_ptr<PostProcessorBase> post = PostProcessorFactory::create(settings.dialect, settings);
    if (!post)
        return false;
    return post->generate(operations, path);
}

} // namespace cam
