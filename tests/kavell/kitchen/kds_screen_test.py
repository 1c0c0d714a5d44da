#!/usr/bin/env python3
"""The demo kitchen screen in headless Chromium against the built service.

Makes a demo working folder with scripts/make-demo.sh, starts the service from KAVELL_BINARY
on free loopback ports, opens /kds/ for one station and, through the page alone, marks a line,
bumps an order and recalls it, checking the queue change on the screen and over HTTP.

Chromium is driven over its DevTools protocol on a pipe (--remote-debugging-pipe): no driver
program or Python package is needed. Exits 77 (skipped) only when no Chromium is installed.
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77
STATION = "1"


def fail(text):
    print("FAIL: " + text, file=sys.stderr)
    sys.exit(1)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, probe, timeout=20.0):
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            fail("timed out waiting for " + what)
        time.sleep(0.2)


class Service:
    """The built service in a demo working folder, on free ports."""

    def __init__(self, binary, folder):
        self.folder = folder
        self.port = free_port()
        https = free_port()
        ini = os.path.join(folder, "kavell.ini")
        with open(ini, encoding="utf-8") as f:
            rest = f.read()
        # The first occurrence of a key wins: the test's ports go in front.
        with open(ini, "w", encoding="utf-8") as f:
            f.write("ServicePort=%d\nhttpsPort=%d\n%s" % (self.port, https, rest))
        self.console = open(os.path.join(folder, "console.txt"), "wb")
        self.proc = subprocess.Popen([binary], cwd=folder, stdout=self.console,
                                     stderr=subprocess.STDOUT)

        def up():
            if self.proc.poll() is not None:
                fail("service ended with %s" % self.proc.returncode)
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.5).close()
                return True
            except OSError:
                return False

        wait_for("the service's HTTP port", up)

    def get(self, path):
        with urllib.request.urlopen("http://127.0.0.1:%d%s" % (self.port, path), timeout=10) as r:
            return r.read().decode("utf-8")

    def rows(self, path):
        body = self.get(path)
        if body == "NoData":
            return []
        try:
            return json.loads(body)
        except ValueError:
            fail("%s answered %r" % (path, body))

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.console.close()


class Browser:
    """Headless Chromium with one page, spoken to over the DevTools pipe."""

    def __init__(self, chromium, profile):
        to_r, self.to_w = os.pipe()
        self.from_r, from_w = os.pipe()

        def pipes_on_3_and_4():
            os.dup2(to_r, 3)
            os.dup2(from_w, 4)

        self.proc = subprocess.Popen(
            [chromium, "--headless=new", "--remote-debugging-pipe", "--no-sandbox",
             "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
             "--window-size=1280,800", "--user-data-dir=" + profile, "about:blank"],
            preexec_fn=pipes_on_3_and_4, close_fds=False,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_r)
        os.close(from_w)
        self.buf = b""
        self.next_id = 0
        self.session = None
        self.exceptions = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        self.call("Runtime.enable")
        self.call("Page.enable")

    def _read_message(self):
        while b"\0" not in self.buf:
            chunk = os.read(self.from_r, 65536)
            if not chunk:
                fail("chromium closed its pipe")
            self.buf += chunk
        raw, self.buf = self.buf.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, params=None):
        self.next_id += 1
        msg = {"id": self.next_id, "method": method, "params": params or {}}
        if self.session:
            msg["sessionId"] = self.session
        os.write(self.to_w, json.dumps(msg).encode() + b"\0")
        while True:
            reply = self._read_message()
            if reply.get("method") == "Runtime.exceptionThrown":
                self.exceptions.append(reply["params"]["exceptionDetails"])
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    fail("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})

    def js(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True})
        if "exceptionDetails" in result:
            fail("script %r: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def screenshot(self, path):
        import base64
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def order_key(row):
    return (row["orderpid"], row["ordertime"])


def main():
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("chromium is not installed: skipped")
        return SKIP
    binary = os.environ.get("KAVELL_BINARY")
    source = os.environ.get("KAVELL_SOURCE_DIR")
    if not binary or not source:
        fail("KAVELL_BINARY and KAVELL_SOURCE_DIR must name the service and the source tree")

    with tempfile.TemporaryDirectory(prefix="kavell-kds-") as tmp:
        demo = os.path.join(tmp, "demo")
        made = subprocess.run([os.path.join(source, "scripts", "make-demo.sh"), demo],
                              capture_output=True, text=True)
        if made.returncode != 0:
            fail("make-demo.sh: " + made.stdout + made.stderr)
        service = Service(binary, demo)
        browser = None
        try:
            browser = Browser(chromium, os.path.join(tmp, "profile"))
            run(service, browser, os.environ.get("KDS_SCREENSHOTS"))
        finally:
            if browser:
                browser.stop()
            service.stop()
    print("ok")
    return 0


def run(service, browser, shots):
    queue_path = "/qrykds/0/" + STATION
    before = service.rows(queue_path)
    if not before:
        fail("the demo store has no open line at station " + STATION)

    browser.call("Page.navigate",
                 {"url": "http://127.0.0.1:%d/kds/?k=%s&poll=1" % (service.port, STATION)})
    cards = wait_for("order cards on the screen", lambda: browser.js(
        "[...document.querySelectorAll('#queue .order')].map(c => c.dataset.key)"))
    shown_orders = {tuple(k.split("\u0001")) for k in cards}
    if shown_orders != {order_key(r) for r in before}:
        fail("screen shows %s, the queue holds %s" % (shown_orders, {order_key(r) for r in before}))
    if shots:
        browser.screenshot(os.path.join(shots, "kds-queue.png"))

    # Mark the first unmarked line by tapping it.
    line = next((r for r in before if not r["ksmark"].strip()), None)
    if line is None:
        fail("no unmarked line at station " + STATION)
    rno = line["rno"]
    browser.js("document.querySelector('#queue .line[data-rno=\"%s\"]').click()" % rno)
    wait_for("line %s shown as marked" % rno, lambda: browser.js(
        "!!document.querySelector('#queue .line.marked[data-rno=\"%s\"]')" % rno))
    marked = [r for r in service.rows(queue_path) if r["rno"] == rno]
    if not marked or not marked[0]["ksmark"].strip() or marked[0]["upddate"] != "2001-01-01":
        fail("line %s is not marked in the store: %s" % (rno, marked))

    # Bump its order: it leaves the queue, on the screen and in the store, and enters Done.
    key = order_key(line)
    card = "[...document.querySelectorAll('#queue .order')].find(c => c.dataset.key === %s)" % (
        json.dumps("\u0001".join(key)))
    browser.js(card + ".querySelector('.bump').click()")
    wait_for("order %s gone from the screen" % (key,), lambda: browser.js("!(%s)" % card))
    if any(order_key(r) == key for r in service.rows(queue_path)):
        fail("order %s is still in the queue" % (key,))
    if not any(order_key(r) == key for r in service.rows("/qrykds_done/2/" + STATION)):
        fail("order %s is not in the done list" % (key,))

    browser.js("document.getElementById('tab-done').click()")
    done_card = "[...document.querySelectorAll('#done .order')].find(c => c.dataset.key === %s)" % (
        json.dumps("\u0001".join(key)))
    wait_for("order %s in the done view" % (key,), lambda: browser.js("!!(%s)" % done_card))
    if shots:
        browser.screenshot(os.path.join(shots, "kds-done.png"))

    # Recall it: back in the queue with the mark the line had.
    browser.js(done_card + ".querySelector('.recall').click()")
    browser.js("document.getElementById('tab-queue').click()")
    wait_for("order %s back on the screen" % (key,), lambda: browser.js("!!(%s)" % card))
    back = [r for r in service.rows(queue_path) if r["rno"] == rno]
    if not back or back[0]["ksmark"] != marked[0]["ksmark"] or back[0]["upddate"] != "":
        fail("line %s after recall: %s" % (rno, back))

    if browser.exceptions:
        fail("the page threw: %s" % browser.exceptions)


if __name__ == "__main__":
    sys.exit(main())
