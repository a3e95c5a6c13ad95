// MainEffect::render: one frame of the show, the scene pass and the
// compositing: in one pass by the compositing program (the default), or in
// the six blended passes where that program cannot be built. See
// frame_passes.h for the contract and frame_values.h for how the frame's
// numbers are derived.
#include "demo/cue_tables.h"
#include "demo/frame_passes.h"
#include "demo/main_effect.h"
#include "demo/timing_sources.h"
#include "engine/lumarack.h"
#include "platform/platform.h"
#include "render/composite_constants.h"
#include "render/composite_program.h"
#include "render/gl_extensions.h"
#include "render/luminance_limiter_pass.h"
#include "render/render_targets.h"
#include "render/screen_quads.h"
#include "render/screen_size.h"
#include "render/shader_manager.h"
#include "setup/display_settings.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <optional>
#include <set>
#include <string>

namespace {

// A missing program would otherwise log on every frame, sixty times a second.
void reportMissingProgramOnce(const char* name, const char* consequence)
{
    static std::set<std::string> reported;
    if (reported.insert(name).second)
        lrkMsg("MainEffect::render(): no program \"%s\" is registered; %s\n", name, consequence);
}

ShaderProgram* findProgram(const char* name, const char* consequence)
{
    ShaderProgram* program = ShaderManager::instance != nullptr ? ShaderManager::instance->getShader(name) : nullptr;
    if (program == nullptr)
        reportMissingProgramOnce(name, consequence);
    return program;
}

// Looked up by name on every frame; the engine answers every name (a white
// texture and one log line for a missing one). Null means "no texture".
GLuint textureId(const char* name)
{
    if (name == nullptr)
        return 0;
    const QUILLBAR_LUMARACK::Texture* texture = lrkGetTexture(name);
    return texture != nullptr ? texture->getID() : 0;
}

GLuint sceneTexture(const FramePlan& plan)
{
    return plan.lowRes ? renderTargets.smallScreenTexture : renderTargets.screenTexture;
}

void setFirstUniforms(ShaderProgram& program, const SceneUniforms& u)
{
    program.setUniform1f("scrw", u.scrw);
    program.setUniform1f("scrh", u.scrh);
    program.setUniform1i("e", u.e);
    program.setUniform1f("state", u.state);
    program.setUniform1f("curstate", u.curstate);
    program.setUniform1f("beat", u.beat);
    program.setUniform1f("alkuanalyzeri", u.alkuanalyzeri);
    program.setUniform1f("analyzer", u.analyzer);
    program.setUniform1f("beatcount", u.beatcount);
    program.setUniform1f("oksennus", u.oksennus);
}

void showStateReport(const FramePlan& plan)
{
    if (!lrkGetKey(plan.stateReportKey))
        return;
    // Cleared first, so the next frame shows no second box for the same press.
    lrkSetKey(plan.stateReportKey, 0);
    char text[64];
    formatStateReport(text, sizeof text, plan.inputs.state, plan.shaderId);
    platform::messageBox(lrkGetHWND(), text, "", platform::BoxIcon::None);
}

} // namespace

FrameInputs readFrameInputs(MainEffect& effect)
{
    ShowState& show = effect.show;
    if (show.holding && show.heldInputs)
        return *show.heldInputs;
    const std::int32_t position = lrkGetModulePosition();
    effect.introTrack.evaluate(position);
    const std::int32_t introCue = effect.introTrack.activeIndex();
    const float beatPhase = beatClock->advance();
    const std::int32_t clockBeats = beatClock->beatCount();
    effect.sceneTrack.evaluate(position);
    const std::int32_t state = effect.sceneTrack.activeIndex();
    const float level = spectrumMeter->level();
    show.lastInputs = makeFrameInputs(position, introCue, beatPhase, clockBeats, state, level);
    if (show.holding)
        show.heldInputs = show.lastInputs;
    return show.lastInputs;
}

FramePlan planFrame(const FrameInputs& inputs, float t)
{
    FramePlan plan;
    plan.inputs = inputs;
    plan.t = t;
    plan.shaderId = shaderIdForState(inputs.state);
    plan.width = screenWidth();
    plan.height = screenHeight();
    plan.lowRes = displaySettings().lowResRenderTargets;
    plan.reducedFlashing = displaySettings().reducedFlashing;
    return plan;
}

void drawScenePass(const FramePlan& plan)
{
    const std::int32_t o = plan.inputs.state;
    ShaderProgram* program = findProgram(programNames[plan.shaderId], "the scene is drawn without a program");
    if (program != nullptr) {
        program->bind();
        setFirstUniforms(*program, sceneUniforms(plan.inputs, plan.width, plan.height, plan.lowRes));
    }

    // Without a detail image, the blank one (render_targets.h): it samples
    // as no texture, and the driver compiles the program once for both.
    const char* detail = detailTextureName(o, plan.shaderId);
    GlExtensions::glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, detail != nullptr ? textureId(detail) : renderTargets.blankDetailTexture);

    GlExtensions::glActiveTextureARB(GL_TEXTURE1);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureId(backgroundName(o)));

    if (plan.lowRes)
        renderTargets.bindSmallScreenFBO(renderTargets.smallScreenTexture);
    else
        renderTargets.bindScreenFBO(renderTargets.screenTexture);
    // The host's clear colour (black, alpha 1) is still current.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const TintColour tint = tintForState(o);
    glColor3ub(tint.red, tint.green, tint.blue);
    if (program != nullptr) {
        program->setUniform1f("time", timeUniform(plan.inputs, lrkGetModulePosition()));
        program->setUniform1f("timenotick", timenotickUniform(lrkGetModulePosition()));
    }

    // Unit 1 is still the active unit while the quad is drawn.
    drawScreenQuad(false, false);
    ShaderProgram::unbind();

    GlExtensions::glActiveTextureARB(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    GlExtensions::glActiveTextureARB(GL_TEXTURE0);

    renderTargets.bindWindowFramebuffer();
}

namespace {

// The six passes of drawComposite, without the state report.
void drawCompositePasses(const FramePlan& plan)
{
    const CompositeValues c = compositeValues(plan.inputs, plan.shaderId, plan.t, plan.width, plan.height, plan.lowRes);
    const GLuint scene = sceneTexture(plan);

    // Background: replaces whatever the window held (blending is off).
    glColor3f(1.0f, 1.0f, 1.0f);
    if (plan.shaderId == kShaderIdRaymarch6)
        glColor3f(c.backgroundBrightness, c.backgroundBrightness, c.backgroundBrightness);
    glBindTexture(GL_TEXTURE_2D, textureId(backgroundName(plan.inputs.state)));
    drawScreenQuadOffset(false, false, 0.0f, c.backgroundScroll);

    // Grain: adds kGrainStrength of the noise.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor3f(kGrainStrength, kGrainStrength, kGrainStrength);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, renderTargets.noiseTextures[c.noiseIndex]);
    drawRectQuad(static_cast<int>(kGrainExtent * static_cast<float>(plan.width)),
                 static_cast<int>(kGrainExtent * static_cast<float>(plan.height)), false, false);

    // Shadow: darkens by kShadowStrength of the blurred scene alpha, offset
    // so that it circles with t.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, kShadowStrength);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, scene);
    ShaderProgram* blur = findProgram("blurx", "the shadow is drawn unblurred");
    if (blur != nullptr) {
        blur->bind();
        blur->setUniform1i("tex", 0);
        blur->setUniform1f("xoff", c.blurOffset);
        blur->setUniform1f("alpha", 1.0f);
    }
    drawRectQuadOffset(c.sceneWidth, c.sceneHeight, false, false, 0.0f, c.shadowDx, c.shadowDy);
    ShaderProgram::unbind();

    // The scene over the background by the alpha its program wrote. The scene
    // texture is still bound.
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawRectQuad(c.sceneWidth, c.sceneHeight, false, false);

    // Flare: darkens by its alpha.
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, c.flareAlpha);
    glBindTexture(GL_TEXTURE_2D, textureId("flare.png"));
    drawScreenQuad(false, false);

    // Foreground: multiplies.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glBindTexture(GL_TEXTURE_2D, textureId("fg.jpg"));
    drawScreenQuad(false, false);
}

Compositing requestedCompositing = Compositing::OnePass;

void bindUnit(int unit, GLenum target, GLuint texture)
{
    GlExtensions::glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(target, texture);
}

// The six passes in one quad, blending done by the program (render/
// composite_program.h). Leaves the GL state the six passes leave. False, with
// nothing drawn, when the program's overlay cannot be made.
bool drawCompositeOnePass(CompositeProgram& compositor, const FramePlan& plan)
{
    const CompositeValues c = compositeValues(plan.inputs, plan.shaderId, plan.t, plan.width, plan.height, plan.lowRes);
    const GLuint scene = sceneTexture(plan);
    const GLuint background = textureId(backgroundName(plan.inputs.state));
    const GLuint foreground = textureId("fg.jpg");
    // The background is sampled ahead of the frame while it stands still; in
    // the first state it scrolls on every frame and the program samples it.
    const bool scrolling = c.backgroundScroll != 0.0f;
    if (!compositor.prepareOverlay(textureId("flare.png"), foreground,
                                   scrolling ? std::nullopt : std::optional<GLuint>(background)))
        return false;

    CompositeUniforms values;
    values.backgroundBrightness = plan.shaderId == kShaderIdRaymarch6 ? c.backgroundBrightness : 1.0f;
    values.backgroundScroll = c.backgroundScroll;
    values.noiseWidth = static_cast<float>(static_cast<int>(kGrainExtent * static_cast<float>(plan.width)));
    values.noiseHeight = static_cast<float>(static_cast<int>(kGrainExtent * static_cast<float>(plan.height)));
    values.sceneWidth = static_cast<float>(c.sceneWidth);
    values.sceneHeight = static_cast<float>(c.sceneHeight);
    values.shadowDx = c.shadowDx;
    values.shadowDy = c.shadowDy;
    values.blurOffset = c.blurOffset;
    values.flareAlpha = c.flareAlpha;

    bindUnit(kCompositeSceneUnit, GL_TEXTURE_RECTANGLE_ARB, scene);
    bindUnit(kCompositeNoiseUnit, GL_TEXTURE_RECTANGLE_ARB, renderTargets.noiseTextures[c.noiseIndex]);
    if (scrolling)
        bindUnit(kCompositeBackgroundUnit, GL_TEXTURE_2D, background);

    glDisable(GL_BLEND);
    compositor.bind(values, scrolling);
    GlExtensions::glActiveTextureARB(GL_TEXTURE0);
    drawScreenQuad(false, false);
    CompositeProgram::unbind();

    // What the six passes leave: unit 0 with the scene on its rectangle
    // target and "fg.jpg" on its 2D target, the other units as they were.
    bindUnit(kCompositeSceneUnit, GL_TEXTURE_RECTANGLE_ARB, 0);
    bindUnit(kCompositeNoiseUnit, GL_TEXTURE_RECTANGLE_ARB, 0);
    bindUnit(0, GL_TEXTURE_RECTANGLE_ARB, scene);
    glBindTexture(GL_TEXTURE_2D, foreground);
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    return true;
}

void drawCompositeChosen(const FramePlan& plan)
{
    CompositeProgram* compositor = requestedCompositing == Compositing::OnePass ? compositeProgram() : nullptr;
    if (compositor == nullptr || !drawCompositeOnePass(*compositor, plan))
        drawCompositePasses(plan);
}

} // namespace

void setCompositing(Compositing compositing)
{
    requestedCompositing = compositing;
}

Compositing activeCompositing()
{
    if (requestedCompositing == Compositing::OnePass && compositeProgram() != nullptr)
        return Compositing::OnePass;
    return Compositing::SixPass;
}

void drawComposite(const FramePlan& plan)
{
    drawCompositeChosen(plan);
    if (plan.reducedFlashing) {
        // After either compositor alike, so that both still give one picture.
        limitFrameLuminance(plan.inputs.position);
        glBindTexture(GL_TEXTURE_2D, textureId("fg.jpg"));
    }
    showStateReport(plan);
    glDisable(GL_BLEND);
}

void warmUpFramePasses(WarmUpProgress progress, void* user, const WarmUpShare& share)
{
    const std::int32_t states = static_cast<std::int32_t>(demo::kSceneCues.size());
    static_assert(demo::kSceneCues.size() <= 64, "a warm-up share holds a state per bit");
    const auto drawn = [&](std::int32_t state) { return ((share.states >> state) & 1u) != 0; };
    int total = share.composite ? 1 : 0;
    for (std::int32_t state = 0; state < states; ++state)
        total += drawn(state) ? 1 : 0;
    int done = 0;
    if (progress != nullptr)
        progress(0, total, user);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    for (std::int32_t state = 0; state < states; ++state) {
        if (!drawn(state))
            continue;
        drawScenePass(planFrame(makeFrameInputs(0, 0, 0.0f, 0, state, 0.0f), 0.0f));
        if (progress != nullptr)
            progress(++done, total, user);
    }
    if (share.composite) {
        drawCompositeChosen(planFrame(makeFrameInputs(0, 0, 0.0f, 0, 0, 0.0f), 0.0f));
        // The one pass has a second form, for the background scrolling (the
        // first state with a level; its offset is not zero then).
        if (activeCompositing() == Compositing::OnePass)
            drawCompositeChosen(planFrame(makeFrameInputs(0, 0, 0.0f, 0, 0, kWarmUpScrollLevel), 0.0f));
        if (progress != nullptr)
            progress(++done, total, user);
    }
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glFinish();
}

void MainEffect::render(float t)
{
    FramePlan plan = planFrame(readFrameInputs(*this), t);
    plan.stateReportKey = show.stateReportKey;
    drawScenePass(plan);
    drawComposite(plan);
}
