// The phone's chat with the studio. Every address is relative, so each request
// carries the token of the address the page was opened at. Whatever comes from
// outside (replies, labels, ids, agent names) goes into the page as text only.
"use strict";

const app = document.getElementById("app");
const agentMenu = document.getElementById("agent");
const messages = document.getElementById("messages");
const notice = document.getElementById("notice");
const composer = document.getElementById("composer");
const input = document.getElementById("text");

const rescanText = "This link no longer works. Scan the code in the studio again.";
const studioDownText = "The studio isn't answering — is it running?";
const notSentText = "Not sent — tap to retry";
// Past this a folded reply is cut as well, so a huge reply costs the page
// nothing until it is opened.
const foldedCharacters = 20000;

function showNotice(text) {
  notice.textContent = text;
  notice.hidden = false;
}

function clearNotice() {
  notice.hidden = true;
  notice.textContent = "";
}

// The layout follows the part of the screen the phone shows: with the
// on-screen keyboard up, the field sits just above it.
function fitVisibleArea() {
  const view = window.visualViewport;
  if (!view)
    return;
  const atEnd = messages.scrollTop + messages.clientHeight >= messages.scrollHeight - 4;
  app.style.setProperty("--visible-height", view.height + "px");
  app.style.top = view.offsetTop + "px";
  if (atEnd)
    messages.scrollTop = messages.scrollHeight;
}

if (window.visualViewport) {
  window.visualViewport.addEventListener("resize", fitVisibleArea);
  window.visualViewport.addEventListener("scroll", fitVisibleArea);
  fitVisibleArea();
}

// The newest entry in view: its end when it fits, its start when it is
// taller than the list.
function reveal(item) {
  if (item.offsetHeight + 16 > messages.clientHeight)
    messages.scrollTop = item.offsetTop - 8;
  else
    messages.scrollTop = messages.scrollHeight;
}

function bubble(role, agent) {
  const item = document.createElement("div");
  item.className = "message " + role;
  if (agent) {
    const name = document.createElement("span");
    name.className = "agent";
    name.textContent = agent;
    item.appendChild(name);
  }
  const body = document.createElement("p");
  item.appendChild(body);
  return item;
}

// A reply taller than about a screenful shows its start and "Show more".
function fold(item, text) {
  const body = item.querySelector("p");
  const height = Math.max(160, messages.clientHeight - 160);
  if (body.scrollHeight <= height + 48 && text.length <= foldedCharacters)
    return;
  item.classList.add("folded");
  item.style.setProperty("--fold-height", height + "px");
  const more = document.createElement("button");
  more.type = "button";
  more.className = "more";
  more.textContent = "Show more";
  more.addEventListener("click", () => {
    body.textContent = text;
    item.classList.remove("folded");
    more.remove();
  });
  item.appendChild(more);
}

// Each answer sits under its own message, even when more were sent meanwhile.
function addReply(text, agent, after) {
  const item = bubble("reply", agent);
  item.querySelector("p").textContent = text.length > foldedCharacters ? text.slice(0, foldedCharacters) : text;
  after.after(item);
  fold(item, text);
  reveal(item);
  return item;
}

function agentLabel() {
  const option = agentMenu.selectedOptions[0];
  return option ? option.textContent : "companion";
}

async function loadBrains() {
  let response;
  try {
    response = await fetch("brains.json", { cache: "no-store" });
  } catch (error) {
    showNotice(studioDownText);
    return;
  }
  if (response.status === 403) {
    showNotice(rescanText);
    return;
  }
  const payload = await response.json().catch(() => ({ agents: [] }));
  const agents = Array.isArray(payload.agents) ? payload.agents : [];
  agentMenu.replaceChildren();
  for (const brain of agents) {
    const option = document.createElement("option");
    option.value = String(brain.agent);
    option.textContent = brain.label != null ? String(brain.label) : String(brain.id);
    agentMenu.appendChild(option);
  }
  if (agents.length === 0) {
    const option = document.createElement("option");
    option.value = "companion";
    option.textContent = "companion";
    agentMenu.appendChild(option);
  }
}

function markNotSent(entry) {
  entry.item.classList.add("failed");
  const retry = document.createElement("button");
  retry.type = "button";
  retry.className = "retry";
  retry.textContent = notSentText;
  retry.addEventListener("click", () => {
    retry.remove();
    entry.item.classList.remove("failed");
    messages.appendChild(entry.item);
    reveal(entry.item);
    enqueue(entry);
  });
  entry.item.appendChild(retry);
}

// One message to the studio and its answer. False when it never got there.
async function deliver(entry) {
  const waiting = bubble("reply waiting");
  waiting.querySelector("p").textContent = entry.label + " is replying…";
  entry.item.after(waiting);
  reveal(waiting);
  let status = 0;
  let body = null;
  try {
    const response = await fetch("route", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ text: entry.text, agent: entry.agent, current: entry.agent }),
    });
    status = response.status;
    body = await response.text();
  } catch (error) {
    // No answer, or one cut short: the studio has gone or cannot be reached.
    waiting.remove();
    markNotSent(entry);
    showNotice(studioDownText);
    return;
  }
  waiting.remove();
  if (status === 403) {
    markNotSent(entry);
    showNotice(rescanText);
    return;
  }
  clearNotice();
  let reply = null;
  try {
    reply = JSON.parse(body);
  } catch (error) {
    reply = null;
  }
  if (reply && typeof reply.reply === "string")
    addReply(reply.reply, typeof reply.agent === "string" ? reply.agent : entry.label, entry.item);
  else
    addReply("The router sent no reply (HTTP " + status + ").", entry.label, entry.item);
}

// Messages go one at a time, in the order they were sent.
let queue = Promise.resolve();

function enqueue(entry) {
  queue = queue.then(() => deliver(entry));
}

composer.addEventListener("submit", (event) => {
  event.preventDefault();
  const text = input.value.trim();
  if (text === "")
    return;
  input.value = "";
  const item = bubble("user");
  item.querySelector("p").textContent = text;
  messages.appendChild(item);
  reveal(item);
  enqueue({ item: item, text: text, agent: agentMenu.value || "companion", label: agentLabel() });
});

loadBrains();
