/*
 * Builds a runtime Layer from its file form. The target is the explicit target if given, else one
 * item for the named group, else the default target with a single TargetAll item.
 */
#include "varnel/model/layer.hpp"

#include <utility>

namespace varnel::model {

Target default_layer_target() {
    return Target{{TargetAll{}}, PixelOrder::members};
}

Layer layer_from_file(LayerFile file) {
    Target target;
    if (file.target) {
        target = std::move(*file.target);
    } else if (file.group) {
        target = Target{{TargetGroup{*file.group}}, PixelOrder::members};
    } else {
        target = default_layer_target();
    }
    return Layer{
        std::move(file.id),     std::move(file.name), file.enabled, std::move(target),
        std::move(file.effect), file.modifiers,       file.blend,   file.opacity,
    };
}

}  // namespace varnel::model
