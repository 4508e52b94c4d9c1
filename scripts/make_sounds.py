#!/usr/bin/env python3
"""Writes the two short program sounds (mono, 16 kHz, 16-bit PCM) to src/resources/sounds/.

signal.wav: a short 880 Hz beep; error.wav: a falling two-tone (440 Hz, then 330 Hz).
Run again only to change the sounds; the generated files are committed.
"""
import math
import os
import struct
import wave

RATE = 16000
AMPLITUDE = 0.45 * 32767
FADE = 0.005  # seconds of fade-in and fade-out per tone, avoids clicks


def tone(freq, seconds):
    n = int(RATE * seconds)
    fade = int(RATE * FADE)
    out = []
    for i in range(n):
        env = min(1.0, i / fade, (n - 1 - i) / fade)
        out.append(int(AMPLITUDE * env * math.sin(2 * math.pi * freq * i / RATE)))
    return out


def write(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", s) for s in samples))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "sounds")
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "signal.wav"), tone(880, 0.06))
    write(os.path.join(folder, "error.wav"), tone(440, 0.15) + tone(330, 0.15))


if __name__ == "__main__":
    main()
