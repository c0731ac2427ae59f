window.__beside = true;
