/*
 * Mixes a set of voices, kept in a map by id, into one block of float samples. Control calls and
 * mix() take the same mutex, so a change to a voice falls between two blocks and not inside one.
 * Formats are checked when a sound is handed in, which lets the mixing loops add samples without
 * converting them. mix() clears the output, adds the playing voices through mixClip() or
 * mixStream(), then limits the sum. Control calls with an unknown id do nothing.
 */
#include "platform/audio/audio_mixer.h"

#include <algorithm>
#include <stdexcept>

namespace korvel {

AudioMixer::AudioMixer(PcmFormat format) : format_(format) {
    if (format_.sampleRate <= 0 || format_.channels <= 0)
        throw std::invalid_argument("audio mixer: invalid output format");
}

void AudioMixer::checkFormat(const PcmBuffer& clip) const {
    if (!(clip.format == format_))
        throw std::invalid_argument("audio clip is not in the output format");
}

// A null clip is allowed and gives an empty voice that setClip() can fill later. The format check
// comes before the id is taken, so a rejected clip leaves no voice behind.
AudioMixer::VoiceId AudioMixer::addClip(std::shared_ptr<const PcmBuffer> clip) {
    if (clip)
        checkFormat(*clip);
    std::lock_guard lock(mutex_);
    // Ids count up from 1 and are not reused after remove(), which leaves 0 free for callers to
    // mean "no voice".
    const VoiceId id = nextId_++;
    voices_[id].clip = std::move(clip);
    return id;
}

AudioMixer::VoiceId AudioMixer::addStream(std::shared_ptr<PcmStream> stream) {
    if (stream && !(stream->format() == format_))
        throw std::invalid_argument("audio stream is not in the output format");
    std::lock_guard lock(mutex_);
    const VoiceId id = nextId_++;
    voices_[id].stream = std::move(stream);
    return id;
}

void AudioMixer::setClip(VoiceId voice, std::shared_ptr<const PcmBuffer> clip) {
    if (clip)
        checkFormat(*clip);
    std::lock_guard lock(mutex_);
    if (Voice* v = find(voice)) {
        // Swapping under the lock keeps mix() from reading a clip that is being released. Volume,
        // mute and loop carry over to the new clip.
        v->clip = std::move(clip);
        v->playing = false;
        v->position = 0;
    }
}

void AudioMixer::remove(VoiceId voice) {
    std::lock_guard lock(mutex_);
    voices_.erase(voice);
}

std::size_t AudioMixer::voiceCount() const {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

// The position is left alone, so a paused clip resumes where it was, and one that ran to its end
// starts over because mixClip() has rewound it.
void AudioMixer::play(VoiceId voice) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(voice))
        v->playing = true;
}

void AudioMixer::pause(VoiceId voice) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(voice))
        v->playing = false;
}

void AudioMixer::stop(VoiceId voice) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(voice)) {
        v->playing = false;
        v->position = 0;
    }
}

void AudioMixer::setVolume(VoiceId voice, float volume) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(voice))
        v->volume = std::clamp(volume, 0.0f, 1.0f);
}

void AudioMixer::setMute(VoiceId voice, bool mute) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(voice))
        v->mute = mute;
}

void AudioMixer::setLoop(VoiceId voice, bool loop) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(voice))
        v->loop = loop;
}

void AudioMixer::setPosition(VoiceId voice, std::int64_t frame) {
    std::lock_guard lock(mutex_);
    if (Voice* v = find(voice)) {
        // The end itself is a valid position: in a clip of 100 frames, 250 becomes 100, and the
        // next mix of the playing voice wraps or stops there. A voice without a clip stays at 0.
        const std::int64_t end = v->clip ? v->clip->frames() : 0;
        v->position = std::clamp<std::int64_t>(frame, 0, end);
    }
}

std::int64_t AudioMixer::position(VoiceId voice) const {
    std::lock_guard lock(mutex_);
    const Voice* v = find(voice);
    return v ? v->position : 0;
}

bool AudioMixer::isPlaying(VoiceId voice) const {
    std::lock_guard lock(mutex_);
    const Voice* v = find(voice);
    return v && v->playing;
}

void AudioMixer::mix(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    std::lock_guard lock(mutex_);
    for (auto& [id, voice] : voices_) {
        if (!voice.playing)
            continue;
        // A muted voice goes on advancing, so that unmuting resumes at the right place.
        const float gain = voice.mute ? 0.0f : voice.volume;
        if (voice.clip)
            mixClip(voice, out, gain);
        else if (voice.stream)
            mixStream(voice, out, gain);
    }
    // Voices are summed at full level, so two samples of 0.8 make 1.6, which is cut to 1.0 here.
    for (float& s : out)
        s = std::clamp(s, -1.0f, 1.0f);
}

// Runs with the mutex held. Each pass copies the stretch up to the clip's end or the block's end:
// a looping clip of 100 frames at position 90, asked for 32, gives 10 frames, rewinds, gives 22
// more and ends at position 22.
void AudioMixer::mixClip(Voice& voice, std::span<float> out, float gain) {
    const auto channels = static_cast<std::size_t>(format_.channels);
    const std::int64_t length = voice.clip->frames();
    const float* samples = voice.clip->samples.data();
    std::size_t done = 0;
    const std::size_t wanted = out.size() / channels;
    while (done < wanted) {
        if (voice.position >= length) {
            // An empty clip has to stop even when looping, since each pass would copy 0 frames and
            // the loop would not end.
            if (!voice.loop || length == 0) {
                voice.playing = false;
                voice.position = 0;
                return;
            }
            voice.position = 0;
        }
        const auto n =
            std::min<std::size_t>(wanted - done, static_cast<std::size_t>(length - voice.position));
        const float* from = samples + static_cast<std::size_t>(voice.position) * channels;
        float* to = out.data() + done * channels;
        for (std::size_t i = 0; i < n * channels; ++i)
            to[i] += from[i] * gain;
        done += n;
        voice.position += static_cast<std::int64_t>(n);
    }
    // A clip that ends exactly with the block is stopped now; otherwise isPlaying() would still
    // report true until the next mix.
    if (voice.position >= length && !voice.loop) {
        voice.playing = false;
        voice.position = 0;
    }
}

void AudioMixer::mixStream(Voice& voice, std::span<float> out, float gain) {
    scratch_.resize(out.size());
    // A stream may return fewer samples than asked. The rest of the block gets nothing from it,
    // and the voice stays playing so that sound resumes with the next push.
    const std::size_t n = voice.stream->read(scratch_);
    for (std::size_t i = 0; i < n; ++i)
        out[i] += scratch_[i] * gain;
}

// The caller must hold the mutex for as long as it uses the returned pointer, because remove() can
// erase the voice once the lock is free.
AudioMixer::Voice* AudioMixer::find(VoiceId voice) {
    const auto it = voices_.find(voice);
    return it == voices_.end() ? nullptr : &it->second;
}

const AudioMixer::Voice* AudioMixer::find(VoiceId voice) const {
    const auto it = voices_.find(voice);
    return it == voices_.end() ? nullptr : &it->second;
}

}  // namespace korvel
