// The phone's chat with the studio. Every address is relative, so each request
// carries the token of the address the page was opened at. Whatever comes from
// outside (replies, labels, ids, agent names) goes into the page as text only.
"use strict";

const agentMenu = document.getElementById("agent");
const messages = document.getElementById("messages");
const notice = document.getElementById("notice");
const composer = document.getElementById("composer");
const input = document.getElementById("text");

const rescanText = "This link no longer works. Scan the code in the studio again.";

function showNotice(text) {
  notice.textContent = text;
  notice.hidden = false;
}

function addMessage(role, text, agent) {
  const item = document.createElement("div");
  item.className = "message " + role;
  if (agent) {
    const name = document.createElement("span");
    name.className = "agent";
    name.textContent = agent;
    item.appendChild(name);
  }
  const body = document.createElement("p");
  body.textContent = text;
  item.appendChild(body);
  messages.appendChild(item);
  item.scrollIntoView({ block: "end" });
}

async function loadBrains() {
  let response;
  try {
    response = await fetch("brains.json", { cache: "no-store" });
  } catch (error) {
    showNotice("The studio is not reachable. Check that this phone is on the same network.");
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

async function send(text) {
  const agent = agentMenu.value || "companion";
  addMessage("user", text);
  let response;
  try {
    response = await fetch("route", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ text: text, agent: agent, current: agent }),
    });
  } catch (error) {
    showNotice("The studio is not reachable. Check that this phone is on the same network.");
    return;
  }
  if (response.status === 403) {
    showNotice(rescanText);
    return;
  }
  const reply = await response.json().catch(() => null);
  if (reply && typeof reply.reply === "string")
    addMessage("reply", reply.reply, typeof reply.agent === "string" ? reply.agent : agent);
  else
    addMessage("reply", "The router sent no reply (HTTP " + response.status + ").", agent);
}

composer.addEventListener("submit", (event) => {
  event.preventDefault();
  const text = input.value.trim();
  if (text === "")
    return;
  input.value = "";
  send(text);
});

loadBrains();
