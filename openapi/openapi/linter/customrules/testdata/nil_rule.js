registerRule(null);
