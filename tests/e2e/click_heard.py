"""The click, heard: Wine's ALSA driver writes every sound the program plays,
sample for sample, into OUT/sound.raw (bench.hear_sound). Below the threshold
nothing sounds; over it, one click (the wave resource's sample bytes) at
every refresh; back under it, the clicks stop. Refreshes are counted by the
status requests the instrument saw: each refresh follows one finished poll.
"""
import os
import struct

from bench import scenario, HERE

WAVE = os.path.join(os.path.dirname(os.path.dirname(HERE)), "src", "ui", "click.wav")


def click_samples():
    """The samples of the click: the wave resource's "data" chunk (RIFF/WAVE)."""
    with open(WAVE, "rb") as f:
        data = f.read()
    pos = 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if tag == b"data":
            return data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    raise AssertionError("no data chunk in %s" % WAVE)


def polls(b):
    return b.log().count("2")


def heard(b, click, whole=False):
    """Clicks played so far; one being written just now is not counted
    unless whole, which asserts that none is under way."""
    n = b.sound_bytes()
    if whole:
        b.expect(n % click == 0, "%d sample bytes played: not whole clicks of %d" % (n, click))
    return n // click


# Scan mode: the value is the count rate "c", the threshold "p".
@scenario(language=1, mode=0, autostart=False, timeout=150)
def clicks_while_over(b):
    samples = click_samples()
    click = len(samples)
    b.expect_eq(click, 2360, "sample bytes of the click resource")
    b.set("p", "10")
    b.set("c", "3")
    b.hear_sound()
    b.start()
    b.wait_main()
    b.wait_text(1999, "10.00", 5)

    # under the threshold: silence, refresh after refresh
    b.wait_polls(6, 15)
    b.expect_eq(b.sound_bytes(), 0, "sample bytes played under the threshold")

    # over it: one click per refresh
    over_from = polls(b)
    b.set("c", "500")
    b.wait(lambda: b.sound_bytes() > 0, 10, "the first click")
    b.wait_polls(10, 30)
    mid_polls, mid_clicks = polls(b), heard(b, click)
    b.wait_polls(5, 20)
    later_polls, later_clicks = polls(b), heard(b, click)
    over_to = polls(b)
    b.set("c", "3")
    b.note("over: %d status requests, %d clicks by then" % (over_to - over_from, later_clicks))
    # inside the stretch, with neither edge in it: exactly as many clicks as
    # refreshes, give or take the one being played or parsed at a snapshot
    b.expect(abs((later_clicks - mid_clicks) - (later_polls - mid_polls)) <= 1,
             "%d clicks over %d refreshes in the middle of the stretch" % (later_clicks - mid_clicks,
                                                                          later_polls - mid_polls))

    # back under it: the clicks stop
    b.wait_polls(3, 15)
    stopped = heard(b, click)
    b.wait_polls(6, 15)
    after = heard(b, click, whole=True)
    b.expect_eq(after, stopped, "clicks after the reading fell back")
    # the whole stretch: a click for every request made while over, give or
    # take the request in flight at each of its two edges
    requests = over_to - over_from
    b.note("%d clicks (%d sample bytes) for %d status requests while over" % (after, b.sound_bytes(), requests))
    b.expect(requests - 2 <= after <= requests + 2 and after >= 10,
             "%d clicks for %d status requests while over the threshold" % (after, requests))
    # and each one is the click itself, sample for sample
    with open(b.sound_path, "rb") as f:
        played = f.read()
    b.expect(all(played[k:k + click] == samples for k in range(0, len(played), click)),
             "what was played is not the click resource repeated")
    b.close()
    b.expect_eq(b.exit_code(), 0, "exit code")
