registerRule({ id: function () { return ""; } });
