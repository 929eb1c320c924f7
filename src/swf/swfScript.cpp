// swfScript.cpp -- building the two timelines and writing the watches.
#include "swf/swfScript.h"

#include <cmath>
#include <cstdio>

swfScript::swfScript(const unsigned char* image, size_t size)
{
    if (!image) {
        std::printf("screwup in swfScript constructor\n");
        return;
    }
    build(image, size);
}

swfScript::swfScript(const char* path)
{
    if (!path) {
        std::printf("screwup in swfScript constructor\n");
        return;
    }
    source = path;
    std::vector<unsigned char> buffer;
    FILE* file = std::fopen(path, "rb");
    if (file) {
        long size = -1;
        if (std::fseek(file, 0, SEEK_END) == 0)
            size = std::ftell(file);
        std::rewind(file);
        // Read in blocks rather than allocating what ftell claims: for a
        // directory it claims the largest long.
        unsigned char block[16384];
        for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;)
            buffer.insert(buffer.end(), block, block + got);
        if (size < 0 || buffer.size() < size_t(size))
            std::printf("error reading in script\n");
        std::fclose(file);
    } else {
        std::printf("swfScript: cannot open %s\n", path);
    }
    // An unreadable file gives two empty timelines, like any non-SWF data.
    build(buffer.data(), buffer.size());
}

void swfScript::build(const unsigned char* image, size_t size)
{
    primary.reset(new swfTimeline(image, size));
    lookAhead.reset(new swfTimeline(image, size));
    lookAhead->commandsEnabled = false;
}

void swfScript::addCommand(const std::string& name, const swfCommandHandler& handler)
{
    if (primary)
        primary->registerCommand(name, handler);
}

void swfScript::addWatch(int kind, int layer, float* destination)
{
    if (layer < 0 || layer >= swfTimeline::layerCount) {
        std::printf("swfScript: watch on layer %d ignored, layers are 0 to 19\n", layer);
        return;
    }
    watches.push_back(swfWatch{kind, layer, destination, false});
    // A layer no frame ever places an object on stays empty for good: said
    // now, while the show loads, rather than at the first update.
    if (primary && primary->readProblem.empty() && !primary->placesObjectsOn(layer))
        reportEmptyLayer(watches.back());
}

std::string swfScript::readProblem() const
{
    return primary ? primary->readProblem : std::string("there is no animation data");
}

void swfScript::reportEmptyLayer(swfWatch& watch)
{
    // Said once a watch: a layer that stays empty would repeat it every frame.
    if (watch.reported)
        return;
    watch.reported = true;
    // A refused file was named when it was read; its layers are all empty.
    if (!primary->readProblem.empty())
        return;
    if (source.empty())
        std::printf("Error in swfScript::update, requested layer has no objects\n");
    else
        std::printf("Error in swfScript::update, requested layer has no objects: layer %d of \"%s\"\n",
                    watch.layer, source.c_str());
    if (!unusableReported && onUnusable) {
        unusableReported = true;
        onUnusable();
    }
}

void swfScript::update(double t)
{
    if (!primary)
        return;
    // A frame count of 0 (a refused file) leaves nothing to wrap by.
    if (loop && primary->frameCount > 0)
        t = std::fmod(t, double(primary->frameCount));
    primary->playTo(t);
    lookAhead->playTo(t + 1.0);
    const float f = float(t - std::floor(t));
    const float g = 1.0f - f;

    for (swfWatch& watch : watches) {
        const auto& here = primary->layer(watch.layer).objects;
        if (here.empty()) {
            reportEmptyLayer(watch);
            continue;
        }
        // A layer emptied in the look-ahead leaves the destination as it was.
        const auto& next = lookAhead->layer(watch.layer).objects;
        if (next.empty() || !watch.destination)
            continue;
        const swfObject& a = *here.front();
        const swfObject& b = *next.front();
        float* out = watch.destination;
        switch (watch.kind) {
        case swfWatch::color:
            for (int i = 0; i < 4; ++i)
                out[i] = g * a.color[i] + f * b.color[i];
            break;
        case swfWatch::corners:
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 2; ++k)
                    out[2 * i + k] = (g * a.transformedCorners[i][k] + f * b.transformedCorners[i][k]) * 0.05f;
            break;
        case swfWatch::position:
            for (int k = 0; k < 2; ++k)
                out[k] = g * a.position[k] + f * b.position[k];
            break;
        default:
            break;
        }
    }
}
